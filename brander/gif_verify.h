// /V: checks that every image of a walked picture decodes to its full size,
// by counting the pixels its LZW codes make without storing any of them.
#pragma once

#include <cstdint>

#include "refusal_words.h"
#include "text.h"

// --- One image's LZW data -------------------------------------------------

constexpr int lzwLargestCode = 4095;

// How the counting of one image's codes ended.
enum class LzwEnd : uint8_t {
  MoreData,     // every code so far was good; the image wants more data
  Full,         // the image has width x height pixels (what follows is not read)
  EndCode,      // the end code came before the image was full
  InvalidCode,  // a code above the next free entry, or equal to it with no string before
};

// The counting of one image, carried from one piece of its data to the
// next. Only each table entry's string length is kept, so the memory does
// not depend on the image's size.
struct LzwCounter {
  uint64_t wanted = 0;  // width x height
  uint64_t pixels = 0;  // made so far
  uint64_t bits = 0;    // bits read from the data and not yet taken as codes
  int bitCount = 0;
  int clearCode = 0;
  int width = 0;        // the code width now
  int nextFree = 0;     // the next free table entry (4096 with a full table)
  int previous = -1;    // the code before, or -1 right after a clear
  int64_t badByte = 0;  // with InvalidCode: the offset, in the last piece, of the byte where the code ends
  uint16_t lengths[lzwLargestCode + 1];
};

// Starts the count of an image of `wanted` pixels whose minimum code size is
// 2..8; the data begins as right after a clear code.
void StartLzwCount(LzwCounter& counter, int minCodeSize, uint64_t wanted);
// Takes the codes of the next `size` bytes of the image's data (one
// sub-block's, or any piece). Returns MoreData when it needs more, else how
// the image ended; after Full, EndCode or InvalidCode it takes nothing more.
LzwEnd CountLzwCodes(LzwCounter& counter, const unsigned char* data, int64_t size);

// --- A whole picture ------------------------------------------------------

enum class DataVerdict : uint8_t { Whole, BadHeader, Damaged };

struct PictureDataCheck {
  DataVerdict verdict = DataVerdict::Whole;
  Text message;            // with Damaged: the line to show, e.g. "Image 2 of 5 ends 7 pixels short!"
  int64_t imageCount = 0;  // the images in the file, as far as it was read
  RefusalFacts refusal;    // with Damaged: the words for it (RefusalSentence)
};

// --- Riding on the walk's reads -------------------------------------------

// With /V the walk reads the picture into the verifier's buffers, and hands
// it each image as it passes, so that the walk, the CRC and the verification
// come from one read of the file. Images are counted on worker threads while
// the walk goes on; the walk's thread is the only one that calls the
// platform. A verification is made before the walk and ended after it
// (EndWalkVerify joins the workers, however the walk ended).
struct WalkVerify;
WalkVerify* StartWalkVerify(int threads = 0);
void EndWalkVerify(WalkVerify* verify);
struct WalkVerifyEnd {
  void operator()(WalkVerify* verify) const { EndWalkVerify(verify); }
};

// The size of each buffer, and the bytes after it that the walk may fill
// (its zeros after the window).
int64_t WalkVerifyWindowSize();
constexpr int64_t walkVerifyPad = 1024;

// The buffer that the next piece of the file is to be read into (waiting
// until the workers are done with it), and, once the read has brought
// `length` bytes at file offset `start` into it, the news that it is the
// walk's window now.
unsigned char* WalkVerifyNextBuffer(WalkVerify& verify);
void WalkVerifyWindowMoved(WalkVerify& verify, int64_t start, int64_t length);

// An image whose descriptor, code size and sub-blocks up to the 0 size byte
// all lie in the window: the window offsets of its descriptor, of its first
// size byte and after its 0 size byte.
void WalkVerifyImageInWindow(WalkVerify& verify, int64_t descriptorAt, int64_t chainAt, int64_t chainEnd);
// An image taken as the walk goes: its pixels and code size, and the file
// offset of its first size byte; then, once the walk has found its 0 size
// byte in the window, the file offset after that byte (or, when the file
// ends first, the news that it was abandoned).
void WalkVerifyOpenImage(WalkVerify& verify, uint64_t wanted, int minCodeSize, int64_t chainOffset);
void WalkVerifyCloseImage(WalkVerify& verify, int64_t chainEnd);
void WalkVerifyAbandonImage(WalkVerify& verify);

// Once the walk has accepted the file (a GIF87a or GIF89a signature): waits
// for every count and says whether every image makes its full width x
// height pixels; the first bad image in file order is the one named.
PictureDataCheck FinishWalkVerify(WalkVerify& verify);
