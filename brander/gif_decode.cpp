// The picture decoded into a grid of the logical screen scaled down.
//
// The codes are read as the /V counter reads them, but each string is
// written out: from its last pixel back to its first, along the prefixes,
// so every pixel is written once. The pixels go, a row at a time, into sums
// of red, green and blue and a count for each grid cell; when an image ends
// the sums are laid over the grid (pixels it left out, or made transparent,
// keep what was there). Only the grid, the sums and one table entry per
// screen column and row are held, whatever size the picture declares.
//
// A frame's disposal (restore to background, restore to the frame before)
// is carried out on the grid, over the part of each cell that the frame
// covered.
#include "gif_decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "files.h"
#include "gif_blocks.h"

// --- Codes to pixels ----------------------------------------------------------

void StartLzwDecode(LzwDecoder& decoder, int minCodeSize, uint64_t wanted) {
  decoder.wanted = wanted;
  decoder.pixels = 0;
  decoder.bits = 0;
  decoder.bitCount = 0;
  decoder.clearCode = 1 << minCodeSize;
  decoder.width = minCodeSize + 1;
  decoder.nextFree = decoder.clearCode + 2;
  decoder.previous = -1;
  for (int code = 0; code < decoder.clearCode; ++code) {
    decoder.prefix[code] = 0;
    decoder.suffix[code] = static_cast<uint8_t>(code);
    decoder.lengths[code] = 1;
  }
  // The clear and end codes make no string, which marks them below.
  decoder.lengths[decoder.clearCode] = 0;
  decoder.lengths[decoder.clearCode + 1] = 0;
}

LzwDecoded DecodeLzwCodes(LzwDecoder& decoder, const unsigned char* data, int64_t size, uint8_t* out, int64_t room) {
  const unsigned char* at = data;
  const unsigned char* const end = data + size;
  uint64_t bits = decoder.bits;
  int bitCount = decoder.bitCount;
  int width = decoder.width;
  int nextFree = decoder.nextFree;
  int previous = decoder.previous;
  const int clearCode = decoder.clearCode;
  const int firstWidth = std::countr_zero(static_cast<unsigned>(clearCode)) + 1;
  uint16_t* const prefix = decoder.prefix;
  uint8_t* const suffix = decoder.suffix;
  uint16_t* const lengths = decoder.lengths;
  uint64_t mask = (uint64_t{1} << width) - 1;
  // The pixels the image still wants, and where the output stops: strings
  // are written whole, so the room keeps one longest string in hand.
  const int64_t wantedHere = static_cast<int64_t>(std::min<uint64_t>(decoder.wanted - decoder.pixels, INT64_MAX));
  uint8_t* const stop = out + (room - lzwLongestString);
  uint8_t* into = out;
  // The length of the string before, kept here so that the new entry's
  // length needs no load.
  int previousLength = previous >= 0 ? lengths[previous] : 0;
  LzwDecoded result;

  while (into <= stop) {
    if (bitCount < width) {
      if (end - at >= 8) {
        // Eight bytes at once, as the counter takes them: the bits above
        // bitCount are those of bytes not yet counted in.
        bits |= LoadCodeBits(at) << bitCount;
        int taken = (63 - bitCount) >> 3;
        at += taken;
        bitCount += taken * 8;
      } else {
        while (bitCount < width && at < end) {
          bits |= uint64_t{*at++} << bitCount;
          bitCount += 8;
        }
        if (bitCount < width) break;
      }
    }
    const int code = static_cast<int>(bits & mask);
    bits >>= width;
    bitCount -= width;
    int length;
    int walk;  // ends on the string's first pixel (a literal)
    if (code < nextFree) {
      length = lengths[code];
      if (length == 0) [[unlikely]] {
        if (code == clearCode) {
          width = firstWidth;
          mask = (uint64_t{1} << width) - 1;
          nextFree = clearCode + 2;
          previous = -1;
          continue;
        }
        result.ending = LzwEnd::EndCode;
        break;
      }
      walk = code;
      for (int i = length - 1; i > 0; --i) {
        into[i] = suffix[walk];
        walk = prefix[walk];
      }
      into[0] = static_cast<uint8_t>(walk);
    } else if (code == nextFree && previous >= 0) {
      // KwKwK: the string before, then its own first pixel.
      length = previousLength + 1;
      walk = previous;
      for (int i = length - 2; i > 0; --i) {
        into[i] = suffix[walk];
        walk = prefix[walk];
      }
      into[0] = static_cast<uint8_t>(walk);
      into[length - 1] = static_cast<uint8_t>(walk);
    } else {
      result.ending = LzwEnd::InvalidCode;
      break;
    }
    // The walk ended on a literal: the string's first pixel, which the new
    // entry (the string before and this pixel) ends with.
    if (previous >= 0 && nextFree <= lzwLargestCode) {
      prefix[nextFree] = static_cast<uint16_t>(previous);
      suffix[nextFree] = static_cast<uint8_t>(walk);
      lengths[nextFree] = static_cast<uint16_t>(previousLength + 1);
      ++nextFree;
      if (nextFree == (1 << width) && width < 12) {
        ++width;
        mask = (uint64_t{1} << width) - 1;
      }
    }
    previous = code;
    previousLength = length;
    into += length;
    if (into - out >= wantedHere) {
      into = out + wantedHere;
      result.ending = LzwEnd::Full;
      break;
    }
  }
  decoder.bits = bitCount > 0 ? bits & ((uint64_t{1} << bitCount) - 1) : 0;
  decoder.bitCount = bitCount;
  decoder.width = width;
  decoder.nextFree = nextFree;
  decoder.previous = previous;
  result.used = at - data;
  result.made = into - out;
  decoder.pixels += static_cast<uint64_t>(result.made);
  return result;
}

// --- Reading the file -----------------------------------------------------------

namespace {

constexpr int64_t readPiece = 256 * 1024;
// The most bytes asked for whole (a colour table); the buffer holds a piece
// after as many kept bytes.
constexpr int64_t mostAsked = 1024;
// The pixels decoded at a time, and the room after them for one more string.
constexpr int64_t pixelPiece = 64 * 1024;
// The image data gathered from its sub-blocks before it is decoded, so the
// decoder reads long pieces.
constexpr int64_t stagedPiece = 64 * 1024;

// The file through a buffer of its own: reads forward in large pieces; a
// few bytes at a time can be asked for whole (they are moved to the front
// when they straddle the end).
struct ByteReader {
  int file = 0;
  int64_t fileLength = 0;
  std::unique_ptr<unsigned char[]> buffer;
  int64_t start = 0;   // the file offset of buffer[0]
  int64_t length = 0;  // bytes in the buffer
  int64_t at = 0;      // the next byte, in the buffer
};

int64_t OffsetOf(const ByteReader& reader) { return reader.start + reader.at; }

void SeekTo(ByteReader& reader, int64_t offset) {
  if (offset >= reader.start && offset <= reader.start + reader.length) {
    reader.at = offset - reader.start;
    return;
  }
  reader.start = offset;
  reader.length = 0;
  reader.at = 0;
}

// True when the next n bytes (n at most mostAsked) are in the buffer.
bool Ensure(ByteReader& reader, int64_t n) {
  if (reader.at + n <= reader.length) return true;
  int64_t kept = reader.length - reader.at;
  std::memmove(reader.buffer.get(), reader.buffer.get() + reader.at, static_cast<size_t>(kept));
  reader.start += reader.at;
  reader.at = 0;
  reader.length = kept;
  int64_t wanted = std::min(readPiece, reader.fileLength - (reader.start + kept));
  if (wanted > 0) {
    SetPosition(reader.file, reader.start + kept);
    int64_t got = ReadBytesInto(reader.file, reinterpret_cast<char*>(reader.buffer.get() + kept), wanted);
    if (got > 0) reader.length += got;
  }
  return reader.at + n <= reader.length;
}

int NextByte(ByteReader& reader) {
  if (!Ensure(reader, 1)) return -1;
  return reader.buffer[static_cast<size_t>(reader.at++)];
}

const unsigned char* Take(ByteReader& reader, int64_t n) {
  if (!Ensure(reader, n)) return nullptr;
  const unsigned char* bytes = reader.buffer.get() + reader.at;
  reader.at += n;
  return bytes;
}

// Skips a chain of sub-blocks through its 0 size byte; false when the file
// ends first.
bool SkipSubBlocks(ByteReader& reader) {
  for (;;) {
    int size = NextByte(reader);
    if (size < 0) return false;
    if (size == 0) return true;
    if (Take(reader, size) == nullptr) return false;
  }
}

struct ColourTable {
  std::array<Rgb, 256> colours{};
  int size = 0;
};

bool ReadColourTable(ByteReader& reader, int sizeBits, ColourTable& table) {
  int size = 2 << sizeBits;
  const unsigned char* bytes = Take(reader, 3 * size);
  if (bytes == nullptr) return false;
  table.size = size;
  for (int i = 0; i < table.size; ++i) {
    table.colours[static_cast<size_t>(i)] = Rgb{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  return true;
}

// --- The grid -------------------------------------------------------------------

struct Sum {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  uint32_t count = 0;
};

struct Colour {
  float red = 0;
  float green = 0;
  float blue = 0;
};

// Which grid cells a screen column (or row) falls in: downscaled, the one
// whose span holds the pixel's centre; upscaled, every cell whose centre
// lies on the pixel.
struct Axis {
  int screen = 0;              // pixels
  int grid = 0;                // cells
  std::vector<uint16_t> cell;  // per pixel: its first cell
  std::vector<uint8_t> cells;  // per pixel: how many (1 when downscaled)
  std::vector<uint32_t> area;  // per cell: how many pixels fall in it
};

void SizeAxis(Axis& axis, int screen, int grid) {
  axis.screen = screen;
  axis.grid = grid;
  axis.cell.assign(static_cast<size_t>(screen), 0);
  axis.cells.assign(static_cast<size_t>(screen), 0);
  axis.area.assign(static_cast<size_t>(grid), 0);
  if (grid <= screen) {
    for (int pixel = 0; pixel < screen; ++pixel) {
      int cell = static_cast<int>((2 * int64_t{pixel} + 1) * grid / (2 * int64_t{screen}));
      axis.cell[static_cast<size_t>(pixel)] = static_cast<uint16_t>(cell);
      axis.cells[static_cast<size_t>(pixel)] = 1;
      ++axis.area[static_cast<size_t>(cell)];
    }
    return;
  }
  for (int cell = grid - 1; cell >= 0; --cell) {
    int pixel = static_cast<int>((2 * int64_t{cell} + 1) * screen / (2 * int64_t{grid}));
    axis.cell[static_cast<size_t>(pixel)] = static_cast<uint16_t>(cell);
    ++axis.cells[static_cast<size_t>(pixel)];
    axis.area[static_cast<size_t>(cell)] = 1;
  }
}

// The cells of the pixels [from, to) of an axis, counted per cell.
std::vector<uint32_t> CoveredPerCell(const Axis& axis, int from, int to) {
  std::vector<uint32_t> covered(static_cast<size_t>(axis.grid), 0);
  for (int pixel = std::max(from, 0); pixel < std::min(to, axis.screen); ++pixel) {
    for (int k = 0; k < axis.cells[static_cast<size_t>(pixel)]; ++k)
      ++covered[axis.cell[static_cast<size_t>(pixel)] + k];
  }
  return covered;
}

// What a frame leaves for the one after it.
enum class Disposal : uint8_t { Keep, Background, Previous };

struct FrameArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

}  // namespace

struct GifView {
  ByteReader reader;
  int declaredWidth = 0;
  int declaredHeight = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  ColourTable global;
  bool hasGlobal = false;
  Colour background;
  int64_t firstBlock = 0;  // the offset after the header and the global table

  Axis columns;
  Axis rows;
  std::vector<Colour> grid;   // gridWidth x gridHeight
  std::vector<Colour> saved;  // the grid before the last frame, for Previous
  std::vector<Sum> sums;      // (gridWidth + 1) x gridHeight: a last cell per row for pixels off the screen

  int64_t frameNumber = 0;
  int64_t frameCount = -1;  // not counted yet
  bool ended = false;       // no more images can be read
  ImageEnd lastEnd = ImageEnd::Whole;
  Disposal pendingDisposal = Disposal::Keep;
  FrameArea pendingArea;

  std::unique_ptr<LzwDecoder> decoder;
  std::unique_ptr<uint8_t[]> pixels;      // pixelPiece + lzwLongestString
  std::unique_ptr<uint8_t[]> staged;      // stagedPiece: sub-blocks' data joined, for the decoder
  std::vector<uint16_t> imageRunEnd;      // per image column: the first column after it in another cell
  std::vector<uint16_t> imageColumnCell;  // per image column: its cell in the row's sums
  std::vector<std::vector<uint8_t>>* keptIndexes = nullptr;
};

namespace {

// The image being decoded: where its pixels go.
struct ImageWalk {
  FrameArea area;
  bool interlaced = false;
  int row = 0;   // the image row the next pixel is on
  int pass = 0;  // interlace pass 0..3
  int column = 0;
  bool simpleColumns = true;  // every image column falls in one cell
  bool rowsLeft = true;       // some row still to come lies on the screen
  std::array<Sum, 256> addOf{};
};

constexpr int passStart[4] = {0, 4, 2, 1};
constexpr int passStep[4] = {8, 8, 4, 2};

void NextRow(ImageWalk& walk) {
  if (!walk.interlaced) {
    ++walk.row;
    return;
  }
  walk.row += passStep[walk.pass];
  while (walk.row >= walk.area.height && walk.pass < 3) {
    ++walk.pass;
    walk.row = passStart[walk.pass];
  }
}

void StartGrid(GifView& view) {
  std::fill(view.grid.begin(), view.grid.end(), view.background);
  view.frameNumber = 0;
  view.ended = false;
  view.lastEnd = ImageEnd::Whole;
  view.pendingDisposal = Disposal::Keep;
  SeekTo(view.reader, view.firstBlock);
}

// Adds `count` pixels of one image row, from the walk's column on, to the
// sums: the pixels of each cell are summed in registers first, then added
// to the cell's sums on every grid row the screen row falls in.
void AddRun(GifView& view, ImageWalk& walk, const uint8_t* indexes, int count) {
  int screenRow = walk.area.top + walk.row;
  if (screenRow >= view.screenHeight) return;
  const Axis& rows = view.rows;
  const int stride = view.columns.grid + 1;
  const int firstRow = rows.cell[static_cast<size_t>(screenRow)];
  const int rowCount = rows.cells[static_cast<size_t>(screenRow)];
  Sum* const sums = view.sums.data();
  const Sum* const addOf = walk.addOf.data();
  if (walk.simpleColumns) {
    const int start = walk.column;
    const uint16_t* const runEnd = view.imageRunEnd.data();
    const uint16_t* const columnCell = view.imageColumnCell.data();
    for (int i = 0; i < count;) {
      int column = start + i;
      int stop = std::min(count, runEnd[column] - start);
      uint32_t red = 0, green = 0, blue = 0, pixels = 0;
      for (; i < stop; ++i) {
        const Sum& add = addOf[indexes[i]];
        red += add.red;
        green += add.green;
        blue += add.blue;
        pixels += add.count;
      }
      int cell = columnCell[column];
      for (int k = 0; k < rowCount; ++k) {
        Sum& sum = sums[static_cast<size_t>(firstRow + k) * stride + cell];
        sum.red += red;
        sum.green += green;
        sum.blue += blue;
        sum.count += pixels;
      }
    }
    return;
  }
  for (int k = 0; k < rowCount; ++k) {
    Sum* rowSums = sums + static_cast<size_t>(firstRow + k) * stride;
    for (int i = 0; i < count; ++i) {
      int screenColumn = walk.area.left + walk.column + i;
      if (screenColumn >= view.screenWidth) break;
      const Sum& add = addOf[indexes[i]];
      for (int c = 0; c < view.columns.cells[static_cast<size_t>(screenColumn)]; ++c) {
        Sum& sum = rowSums[view.columns.cell[static_cast<size_t>(screenColumn)] + c];
        sum.red += add.red;
        sum.green += add.green;
        sum.blue += add.blue;
        sum.count += add.count;
      }
    }
  }
}

// Takes decoded pixels in data order; false once no pixel still to come can
// reach the screen.
bool TakePixels(GifView& view, ImageWalk& walk, const uint8_t* indexes, int64_t count) {
  while (count > 0) {
    if (walk.row >= walk.area.height) return false;
    int run = static_cast<int>(std::min<int64_t>(count, walk.area.width - walk.column));
    AddRun(view, walk, indexes, run);
    indexes += run;
    count -= run;
    walk.column += run;
    if (walk.column == walk.area.width) {
      walk.column = 0;
      NextRow(walk);
      // Rows in order: once one lies below the screen, all the rest do.
      if (!walk.interlaced && walk.area.top + walk.row >= view.screenHeight) return false;
    }
  }
  return true;
}

// The sums laid over the grid: each cell's pixels that the image gave
// replace their share of the cell.
void LaySums(GifView& view) {
  int stride = view.columns.grid + 1;
  for (int row = 0; row < view.rows.grid; ++row) {
    for (int column = 0; column < view.columns.grid; ++column) {
      Sum& sum = view.sums[static_cast<size_t>(row * stride + column)];
      if (sum.count == 0) continue;
      float area = static_cast<float>(view.columns.area[static_cast<size_t>(column)]) *
                   static_cast<float>(view.rows.area[static_cast<size_t>(row)]);
      float kept = std::max(0.0f, area - static_cast<float>(sum.count)) / area;
      Colour& cell = view.grid[static_cast<size_t>(row * view.columns.grid + column)];
      cell.red = cell.red * kept + static_cast<float>(sum.red) / area;
      cell.green = cell.green * kept + static_cast<float>(sum.green) / area;
      cell.blue = cell.blue * kept + static_cast<float>(sum.blue) / area;
    }
  }
  std::fill(view.sums.begin(), view.sums.end(), Sum{});
}

// The disposal of the frame before: its area, cell by cell in the share
// it covers, back to the background or to the grid before it.
void Dispose(GifView& view) {
  Disposal disposal = view.pendingDisposal;
  view.pendingDisposal = Disposal::Keep;
  if (disposal == Disposal::Keep) return;
  const FrameArea& area = view.pendingArea;
  std::vector<uint32_t> columns = CoveredPerCell(view.columns, area.left, area.left + area.width);
  std::vector<uint32_t> rows = CoveredPerCell(view.rows, area.top, area.top + area.height);
  for (int row = 0; row < view.rows.grid; ++row) {
    if (rows[static_cast<size_t>(row)] == 0) continue;
    for (int column = 0; column < view.columns.grid; ++column) {
      if (columns[static_cast<size_t>(column)] == 0) continue;
      float share = static_cast<float>(columns[static_cast<size_t>(column)]) /
                    static_cast<float>(view.columns.area[static_cast<size_t>(column)]) *
                    static_cast<float>(rows[static_cast<size_t>(row)]) /
                    static_cast<float>(view.rows.area[static_cast<size_t>(row)]);
      size_t at = static_cast<size_t>(row * view.columns.grid + column);
      Colour to = disposal == Disposal::Background ? view.background : view.saved[at];
      Colour& cell = view.grid[at];
      cell.red += (to.red - cell.red) * share;
      cell.green += (to.green - cell.green) * share;
      cell.blue += (to.blue - cell.blue) * share;
    }
  }
}

struct GraphicControl {
  bool given = false;
  Disposal disposal = Disposal::Keep;
  bool transparent = false;
  int transparentIndex = 0;
};

bool ReadGraphicControl(ByteReader& reader, GraphicControl& control) {
  int size = NextByte(reader);
  if (size < 0) return false;
  if (size >= 4) {
    const unsigned char* bytes = Take(reader, size);
    if (bytes == nullptr) return false;
    int method = (bytes[0] >> 2) & 7;
    control.given = true;
    control.disposal = method == 2 ? Disposal::Background : method == 3 ? Disposal::Previous : Disposal::Keep;
    control.transparent = (bytes[0] & 1) != 0;
    control.transparentIndex = bytes[3];
  } else if (size > 0 && Take(reader, size) == nullptr) {
    return false;
  }
  return size == 0 || SkipSubBlocks(reader);
}

// Decodes the staged data into the sums (and the kept indexes).
LzwEnd DecodeStaged(GifView& view, ImageWalk& walk, bool& drawing, std::vector<uint8_t>* kept, int64_t size) {
  LzwDecoder& decoder = *view.decoder;
  const unsigned char* data = view.staged.get();
  LzwEnd ending = LzwEnd::MoreData;
  while (size > 0 && ending == LzwEnd::MoreData) {
    LzwDecoded piece = DecodeLzwCodes(decoder, data, size, view.pixels.get(), pixelPiece + lzwLongestString);
    data += piece.used;
    size -= piece.used;
    ending = piece.ending;
    if (kept != nullptr) kept->insert(kept->end(), view.pixels.get(), view.pixels.get() + piece.made);
    if (drawing) drawing = TakePixels(view, walk, view.pixels.get(), piece.made);
    if (!drawing && kept == nullptr) break;
    if (piece.used == 0 && piece.made == 0 && ending == LzwEnd::MoreData) break;
  }
  return ending;
}

// The image data's sub-blocks, gathered into long pieces, through the
// decoder into the sums.
ImageEnd DecodeImageData(GifView& view, ImageWalk& walk, int minCodeSize, std::vector<uint8_t>* kept) {
  ByteReader& reader = view.reader;
  LzwDecoder& decoder = *view.decoder;
  uint64_t wanted = uint64_t{static_cast<uint32_t>(walk.area.width)} * static_cast<uint32_t>(walk.area.height);
  StartLzwDecode(decoder, minCodeSize, wanted);
  bool drawing = walk.rowsLeft && wanted > 0;
  LzwEnd ending = wanted == 0 ? LzwEnd::Full : LzwEnd::MoreData;
  int64_t staged = 0;
  for (;;) {
    int size = NextByte(reader);
    const unsigned char* data = size > 0 ? Take(reader, size) : nullptr;
    bool cutOff = size < 0 || (size > 0 && data == nullptr);
    bool chainEnds = size <= 0 || data == nullptr;
    bool wanting = ending == LzwEnd::MoreData && (drawing || kept != nullptr);
    if (wanting && data != nullptr) {
      std::memcpy(view.staged.get() + staged, data, static_cast<size_t>(size));
      staged += size;
    }
    if (wanting && (chainEnds || staged > stagedPiece - 256)) {
      ending = DecodeStaged(view, walk, drawing, kept, staged);
      staged = 0;
    }
    if (cutOff) return ImageEnd::CutOff;
    if (chainEnds) break;
  }
  switch (ending) {
    case LzwEnd::Full: return ImageEnd::Whole;
    case LzwEnd::EndCode: return ImageEnd::EndCode;
    case LzwEnd::InvalidCode: return ImageEnd::InvalidCode;
    case LzwEnd::MoreData: break;
  }
  // Drawing stopped below the screen: the rest was not decoded.
  return decoder.pixels >= wanted || (!drawing && kept == nullptr) ? ImageEnd::Whole : ImageEnd::Short;
}

// One image, from the byte after its introducer.
bool ReadImage(GifView& view, const GraphicControl& control) {
  ByteReader& reader = view.reader;
  const unsigned char* descriptor = Take(reader, 9);
  if (descriptor == nullptr) return false;
  ImageWalk walk;
  walk.area.left = descriptor[0] | descriptor[1] << 8;
  walk.area.top = descriptor[2] | descriptor[3] << 8;
  walk.area.width = descriptor[4] | descriptor[5] << 8;
  walk.area.height = descriptor[6] | descriptor[7] << 8;
  int flags = descriptor[8];
  walk.interlaced = (flags & 0x40) != 0;
  ColourTable local;
  if ((flags & 0x80) != 0 && !ReadColourTable(reader, flags & 7, local)) return false;
  const ColourTable& table = (flags & 0x80) != 0 ? local : view.global;
  int minCodeSize = NextByte(reader);
  if (minCodeSize < 0) return false;

  ++view.frameNumber;
  Dispose(view);
  if (control.disposal == Disposal::Previous) view.saved = view.grid;
  view.pendingDisposal = control.disposal;
  view.pendingArea = walk.area;

  // Indexes beyond the table are black; a picture without tables is grey.
  for (int index = 0; index < 256; ++index) {
    Rgb colour = table.size > 0 ? (index < table.size ? table.colours[static_cast<size_t>(index)] : Rgb{})
                 : !view.hasGlobal && (flags & 0x80) == 0
                     ? Rgb{static_cast<uint8_t>(index), static_cast<uint8_t>(index), static_cast<uint8_t>(index)}
                     : Rgb{};
    walk.addOf[static_cast<size_t>(index)] = Sum{colour.red, colour.green, colour.blue, 1};
  }
  if (control.transparent) walk.addOf[static_cast<size_t>(control.transparentIndex)] = Sum{};

  walk.rowsLeft = walk.area.left < view.screenWidth && walk.area.top < view.screenHeight;
  size_t width = static_cast<size_t>(walk.area.width);
  view.imageColumnCell.resize(width);
  view.imageRunEnd.resize(width);
  for (size_t column = 0; column < width; ++column) {
    int screenColumn = walk.area.left + static_cast<int>(column);
    bool on = screenColumn < view.screenWidth;
    if (on && view.columns.cells[static_cast<size_t>(screenColumn)] != 1) walk.simpleColumns = false;
    view.imageColumnCell[column] =
        on ? view.columns.cell[static_cast<size_t>(screenColumn)] : static_cast<uint16_t>(view.columns.grid);
  }
  for (size_t column = width; column-- > 0;) {
    bool last = column + 1 == width || view.imageColumnCell[column + 1] != view.imageColumnCell[column];
    view.imageRunEnd[column] = static_cast<uint16_t>(last ? column + 1 : view.imageRunEnd[column + 1]);
  }

  std::vector<uint8_t>* kept = nullptr;
  if (view.keptIndexes != nullptr) {
    view.keptIndexes->emplace_back();
    kept = &view.keptIndexes->back();
  }
  if (minCodeSize < 2 || minCodeSize > 8) {
    view.lastEnd = ImageEnd::CodeSize;
    if (!SkipSubBlocks(reader)) view.lastEnd = ImageEnd::CutOff;
  } else {
    view.lastEnd = DecodeImageData(view, walk, minCodeSize, kept);
  }
  LaySums(view);
  if (view.lastEnd == ImageEnd::CutOff) view.ended = true;
  return true;
}

}  // namespace

std::unique_ptr<GifView, void (*)(GifView*)> OpenGifView(const Text& name, int gridColumns, int gridRows) {
  auto close = [](GifView* view) {
    if (view->reader.file != 0) CloseFile(view->reader.file);
    delete view;
  };
  std::unique_ptr<GifView, void (*)(GifView*)> none(nullptr, close);
  int f = FreeFileNumber();
  if (!OpenExistingFileToRead(f, name)) return none;
  std::unique_ptr<GifView, void (*)(GifView*)> view(new GifView, close);
  ByteReader& reader = view->reader;
  reader.file = f;
  reader.fileLength = FileLength(f);
  reader.buffer = std::make_unique<unsigned char[]>(static_cast<size_t>(readPiece + mostAsked));
  const unsigned char* header = Take(reader, headerLength);
  if (header == nullptr || std::memcmp(header, "GIF", 3) != 0) return none;
  view->declaredWidth = header[6] | header[7] << 8;
  view->declaredHeight = header[8] | header[9] << 8;
  int flags = header[10];
  int backgroundIndex = header[11];
  view->hasGlobal = (flags & 0x80) != 0;
  if (view->hasGlobal && !ReadColourTable(reader, flags & 7, view->global)) view->hasGlobal = false;
  if (view->hasGlobal && backgroundIndex < view->global.size) {
    Rgb colour = view->global.colours[static_cast<size_t>(backgroundIndex)];
    view->background =
        Colour{static_cast<float>(colour.red), static_cast<float>(colour.green), static_cast<float>(colour.blue)};
  }
  view->firstBlock = OffsetOf(reader);
  // A screen of no size takes one pixel, so that the grid has a cell.
  int width = std::max(1, view->declaredWidth);
  int height = std::max(1, view->declaredHeight);
  view->screenWidth = width;
  view->screenHeight = height;
  // Half cells are about square: scale both sides alike to fit.
  double scale = std::min(static_cast<double>(gridColumns) / width, static_cast<double>(gridRows) / height);
  int gridWidth = std::clamp(static_cast<int>(width * scale + 0.5), 1, gridColumns);
  int gridHeight = std::clamp(static_cast<int>(height * scale + 0.5), 1, gridRows);
  SizeAxis(view->columns, width, gridWidth);
  SizeAxis(view->rows, height, gridHeight);
  view->grid.assign(static_cast<size_t>(gridWidth * gridHeight), view->background);
  view->sums.assign(static_cast<size_t>((gridWidth + 1) * gridHeight), Sum{});
  view->decoder = std::make_unique<LzwDecoder>();
  view->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(pixelPiece + lzwLongestString));
  view->staged = std::make_unique<uint8_t[]>(static_cast<size_t>(stagedPiece));
  StartGrid(*view);
  return view;
}

int GifViewFile(const GifView& view) { return view.reader.file; }

bool NextGifFrame(GifView& view) {
  ByteReader& reader = view.reader;
  GraphicControl control;
  while (!view.ended) {
    int introducer = NextByte(reader);
    if (introducer == introducerImage) {
      if (ReadImage(view, control)) return true;
      break;
    }
    if (introducer != introducerExtension) break;
    int label = NextByte(reader);
    if (label < 0) break;
    bool read = label == labelGraphicControl ? ReadGraphicControl(reader, control) : SkipSubBlocks(reader);
    if (!read) break;
  }
  view.ended = true;
  return false;
}

void RewindGifView(GifView& view) { StartGrid(view); }

int64_t GifFrameNumber(const GifView& view) { return view.frameNumber; }

int64_t GifFrameCount(GifView& view) {
  if (view.frameCount >= 0) return view.frameCount;
  ByteReader& reader = view.reader;
  int64_t resume = OffsetOf(reader);
  bool ended = view.ended;
  int64_t count = view.frameNumber;
  while (!ended) {
    int introducer = NextByte(reader);
    if (introducer == introducerImage) {
      const unsigned char* descriptor = Take(reader, 9);
      if (descriptor == nullptr) break;
      int flags = descriptor[8];
      if ((flags & 0x80) != 0 && Take(reader, 3 * (2 << (flags & 7))) == nullptr) break;
      // An image counts once its code size is there, as the frames do.
      if (NextByte(reader) < 0) break;
      ++count;
      if (!SkipSubBlocks(reader)) break;
    } else if (introducer == introducerExtension) {
      if (NextByte(reader) < 0 || !SkipSubBlocks(reader)) break;
    } else {
      break;
    }
  }
  view.frameCount = count;
  SeekTo(reader, resume);
  return count;
}

ImageEnd LastImageEnd(const GifView& view) { return view.lastEnd; }

int GifDeclaredWidth(const GifView& view) { return view.declaredWidth; }
int GifDeclaredHeight(const GifView& view) { return view.declaredHeight; }
int GifScreenWidth(const GifView& view) { return view.screenWidth; }
int GifScreenHeight(const GifView& view) { return view.screenHeight; }
int GifGridWidth(const GifView& view) { return view.columns.grid; }
int GifGridHeight(const GifView& view) { return view.rows.grid; }

Rgb GifGridCell(const GifView& view, int column, int row) {
  const Colour& cell = view.grid[static_cast<size_t>(row * view.columns.grid + column)];
  auto channel = [](float value) { return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)); };
  return Rgb{channel(cell.red), channel(cell.green), channel(cell.blue)};
}

void KeepGifIndexes(GifView& view, std::vector<std::vector<uint8_t>>* images) { view.keptIndexes = images; }
