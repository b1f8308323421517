// The picture itself: every image's LZW data decoded to its palette indexes
// (the counter's companion: the same reading of the codes, the pixels kept)
// and composed, frame by frame, straight into a small grid of the logical
// screen scaled down, each grid cell the average of the screen pixels it
// covers. Nothing of the picture's own size is held, so the memory is the
// same for a picture of 1 x 1 and one that declares 65535 x 65535; data
// that ends early leaves the rest as it was (the background at first).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lzw_count.h"
#include "picture_screen.h"
#include "text.h"

// --- One image's codes to pixels --------------------------------------------

// The longest string one code can make.
constexpr int lzwLongestString = lzwLargestCode + 1;

struct LzwDecoder {
  uint64_t wanted = 0;  // width x height
  uint64_t pixels = 0;  // made so far
  uint64_t bits = 0;
  int bitCount = 0;
  int clearCode = 0;
  int width = 0;
  int nextFree = 0;
  int previous = -1;
  uint16_t prefix[lzwLargestCode + 1];
  uint8_t suffix[lzwLargestCode + 1];
  uint16_t lengths[lzwLargestCode + 1];
};

struct LzwDecoded {
  LzwEnd ending = LzwEnd::MoreData;  // MoreData also when `out` is full
  int64_t used = 0;                  // bytes of the piece taken
  int64_t made = 0;                  // pixels written to `out`, never beyond width x height
};

// As StartLzwCount: minimum code size 2..8, the data begins as after a clear.
void StartLzwDecode(LzwDecoder& decoder, int minCodeSize, uint64_t wanted);
// Decodes the codes of the piece into `out` until the piece is used up, the
// image ends, or fewer than lzwLongestString places are left of `room`.
// The rules are the counter's: a code above the next free entry (or equal
// to it right after a clear) is invalid, the end code ends the image, the
// table stops growing at 4096 entries.
LzwDecoded DecodeLzwCodes(LzwDecoder& decoder, const unsigned char* data, int64_t size, uint8_t* out, int64_t room);

// --- The picture, composed into the grid ----------------------------------

constexpr int pictureGridColumns = screenColumns;
constexpr int pictureGridRows = pictureCellRows;

// How one image was read.
enum class ImageEnd : uint8_t { Whole, Short, EndCode, InvalidCode, CodeSize, CutOff };

struct GifView;  // an open picture, its grid and where the frames stand

// Opens the picture for reading only (no lock: the caller holds what it
// needs), reads its header and sizes the grid: the logical screen scaled to
// fit gridColumns x gridRows with its aspect kept. Null when the file is
// not there or holds no GIF header.
std::unique_ptr<GifView, void (*)(GifView*)> OpenGifView(const Text& name, int gridColumns = pictureGridColumns,
                                                         int gridRows = pictureGridRows);
// The file number the picture is open on (for a lock).
int GifViewFile(const GifView& view);

// Composes the next image on the grid (after the disposal the frame before
// asked for). False when the picture has no more images.
bool NextGifFrame(GifView& view);
// Back to the logical screen before its first image.
void RewindGifView(GifView& view);
// The images shown so far (the number of the one on the grid), and the
// images of the whole file (counted once, without decoding).
int64_t GifFrameNumber(const GifView& view);
int64_t GifFrameCount(GifView& view);
ImageEnd LastImageEnd(const GifView& view);

// The logical screen as the header declares it, and as the grid is made of
// it (a side of no size taken as one pixel).
int GifDeclaredWidth(const GifView& view);
int GifDeclaredHeight(const GifView& view);
int GifScreenWidth(const GifView& view);
int GifScreenHeight(const GifView& view);
// The grid's size, at most gridColumns x gridRows, at least 1 x 1.
int GifGridWidth(const GifView& view);
int GifGridHeight(const GifView& view);
// The grid's cell, rounded to whole colour values.
Rgb GifGridCell(const GifView& view, int column, int row);

// For the tests: every image's palette indexes, in the order the data gives
// them, are appended here as the images are decoded (whole images, also
// those outside the logical screen).
void KeepGifIndexes(GifView& view, std::vector<std::vector<uint8_t>>* images);
