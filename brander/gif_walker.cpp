// The GIF walker: reads a stream from its header to its trailer, one block
// header or one sub-block at a time, and never decodes picture data. Image
// sub-blocks are skipped by their size bytes; extension sub-blocks (at most
// 255 bytes) are read whole, because their text is searched for the GIFLITE
// mark and the brand, and copied to the /X file.
//
// The walk reads through a window of its own: large page-aligned reads that
// the file layer hands straight to the host, so a stream of any size costs
// one pass over the file in big pieces and the same memory for any length.
#include "gif_walker.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "files.h"
#include "screen.h"

GifFacts gifFacts;

namespace {

constexpr int headerLength = 13;
constexpr int introducerExtension = 0x21;
constexpr int introducerImage = 0x2C;
constexpr int introducerTrailer = 0x3B;
constexpr int labelComment = 0xFE;
constexpr int endOfFile = -1;

// Reads of this size go from the host straight into the window, and the
// host copies fastest into page-aligned memory. The fuzzer builds the walker
// with a tiny window, so that every block and sub-block meets a window edge.
#ifndef GIF_WALKER_WINDOW
#define GIF_WALKER_WINDOW (1024 * 1024)
#endif
constexpr int64_t windowSize = GIF_WALKER_WINDOW;
constexpr int64_t windowAlignment = windowSize < 4096 ? windowSize : 4096;
static_assert((windowAlignment & (windowAlignment - 1)) == 0, "the window is aligned to a power of two");

struct AlignedFree {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t(windowAlignment)); }
};

// The bytes [windowStart, windowStart + windowLength) of the picture.
struct GifWindow {
  std::unique_ptr<char[], AlignedFree> bytes{
      static_cast<char*>(::operator new[](windowSize, std::align_val_t(windowAlignment)))};
  int64_t windowStart = 0;
  int64_t windowLength = 0;
};

// One walk: the open picture, where the walk stands, and what it gathers.
struct Walk {
  int file = 0;
  int64_t fileLength = 0;
  int64_t pos = 0;
  int blockError = 0;  // 1 label missing, 2 extension cut short, 3 image cut short
  Text extractFileName;
  GifFacts* facts = nullptr;
  GifWindow window;
};

// Moves the window so that it starts at or shortly before `at`.
void FillWindow(Walk& walk, int64_t at) {
  GifWindow& window = walk.window;
  window.windowStart = at - at % windowAlignment;
  window.windowLength = 0;
  if (window.windowStart >= walk.fileLength) return;
  SetPosition(walk.file, window.windowStart);
  window.windowLength = ReadBytesInto(walk.file, window.bytes.get(), windowSize);
}

bool InWindow(const GifWindow& window, int64_t at) {
  return at >= window.windowStart && at < window.windowStart + window.windowLength;
}

// The byte at `at`, or -1 at or beyond the end of the file.
int ByteAt(Walk& walk, int64_t at) {
  if (at < 0 || at >= walk.fileLength) return endOfFile;
  if (!InWindow(walk.window, at)) FillWindow(walk, at);
  if (!InWindow(walk.window, at)) return endOfFile;  // the file is shorter than it was
  return static_cast<unsigned char>(walk.window.bytes[at - walk.window.windowStart]);
}

// Up to `count` bytes at `at` (fewer at the end of the file).
Text BytesAt(Walk& walk, int64_t at, int64_t count) {
  Text bytes;
  while (count > 0 && ByteAt(walk, at) != endOfFile) {
    const GifWindow& window = walk.window;
    int64_t offset = at - window.windowStart;
    int64_t take = std::min(count, window.windowLength - offset);
    bytes.append(window.bytes.get() + offset, static_cast<size_t>(take));
    at += take;
    count -= take;
  }
  return bytes;
}

// A screen size with the numeric mask: four digit places, wider values in
// full with "%" in front. Dimensions are unsigned 16-bit values.
Text ResolutionText(const Text& header) {
  unsigned width = UnpackWord(header, 6);
  unsigned height = UnpackWord(header, 8);
  int colours = 2 << (static_cast<unsigned char>(header[10]) & 7);
  return RemoveAll(FormatNumber("####", width) + FormatNumber("x####", height) +
                       FormatNumber("x###", colours),
                   " ");
}

// Checks the signature and the logical screen descriptor and fills the
// header facts. False when Vexlo does not accept the header.
bool ReadHeader(Walk& walk) {
  Text header = BytesAt(walk, 0, headerLength);
  if (Left(header, 4) != "GIF8") return false;
  walk.facts->signatureText = Left(header, 6);
  // A file too short for its screen descriptor has no picture to accept.
  if (static_cast<int>(header.size()) < headerLength) return false;
  walk.facts->resolutionText = ResolutionText(header);
  unsigned char flags = static_cast<unsigned char>(header[10]);
  if (flags & 0x08) return false;  // the sort flag
  if (header[12] != 0) return false;  // the pixel aspect byte
  walk.pos = headerLength;
  if (flags & 0x80) walk.pos += 3 * (2 << (flags & 7));
  return true;
}

// Appends one extension sub-block's data to the /X file, opened and closed
// around each sub-block.
void ExtractData(const Text& extractFileName, const Text& data) {
  int f = FreeFileNumber();
  OpenFile(f, extractFileName, FileMode::Append);
  WriteText(f, data);
  CloseFile(f);
}

// Looks at the data of one extension sub-block. crcPending is true for the
// sub-block that follows a brand sub-block in the same comment block: it
// holds the CRC text that the brand stored.
void TreatExtensionData(Walk& walk, int label, int64_t dataPos, const Text& data,
                        bool& crcPending) {
  GifFacts& facts = *walk.facts;
  if (data.find("GIFLITE") != Text::npos) facts.liteFlag = true;
  if (crcPending) {
    facts.storedCrcText = Left(data, 8);
    crcPending = false;
  }
  if (label == labelComment && Left(data, 2) == "VX") {
    facts.brandRecord = PackLong(static_cast<uint32_t>(dataPos)) + Mid(data, 5);
    crcPending = true;
  }
  if (!walk.extractFileName.empty()) ExtractData(walk.extractFileName, data);
}

// An extension: label byte, then data sub-blocks up to the 0 size byte.
// Returns false when the file ends inside it (blockError set).
bool WalkExtension(Walk& walk) {
  walk.pos += 1;
  int label = ByteAt(walk, walk.pos);
  if (label == endOfFile) {
    walk.blockError = 1;
    return false;
  }
  bool crcPending = false;
  walk.pos += 1;
  int size = ByteAt(walk, walk.pos);
  while (size != 0) {
    if (size == endOfFile) {
      walk.blockError = 2;
      return false;
    }
    walk.pos += 1;
    // Data cut short by the end of the file is still treated as read.
    Text data = BytesAt(walk, walk.pos, size);
    TreatExtensionData(walk, label, walk.pos, data, crcPending);
    walk.pos += size;
    if (walk.pos > walk.fileLength) {
      walk.blockError = 2;
      return false;
    }
    size = ByteAt(walk, walk.pos);
  }
  walk.pos += 1;
  return true;
}

// An image: descriptor, optional local colour table, LZW code size, then
// data sub-blocks skipped by their size bytes. False when the file ends
// inside it (blockError set).
bool WalkImage(Walk& walk) {
  int flags = ByteAt(walk, walk.pos + 9);
  if (flags == endOfFile) {
    walk.blockError = 3;
    return false;
  }
  walk.pos += 11;
  if (flags & 0x80) walk.pos += 3 * (2 << (flags & 7));
  for (;;) {
    int size = ByteAt(walk, walk.pos);
    if (size == endOfFile) {
      walk.blockError = 3;
      return false;
    }
    if (size == 0) break;
    walk.pos += size + 1;
  }
  walk.pos += 1;
  return true;
}

void ReportBlockType(int64_t pos, int introducer) {
  PrintText("Invalid Block Type" + NumberText(introducer) + " at" + NumberText(static_cast<double>(pos)));
  PrintLineEnd();
}

void ReportBlockError(int blockError) {
  PrintText("Block Error = " + NumberText(blockError));
  PrintLineEnd();
}

// The block loop from the first block to the trailer.
int16_t WalkBlocks(Walk& walk) {
  for (;;) {
    int introducer = ByteAt(walk, walk.pos);
    bool whole = true;
    if (introducer == introducerExtension) {
      whole = WalkExtension(walk);
    } else if (introducer == introducerImage) {
      whole = WalkImage(walk);
    } else if (introducer == introducerTrailer) {
      walk.facts->imageSize = walk.pos + 1;
      return walkDone;
    } else {
      ReportBlockType(walk.pos, introducer);
      return walkDamaged;
    }
    if (!whole) {
      ReportBlockError(walk.blockError);
      walk.facts->imageSize = walk.pos + 1;
      return walkDamaged;
    }
  }
}

}  // namespace

int16_t WalkGif(const Text& fileName, const Text& extractFileName, GifFacts& facts) {
  if (!FileExists(fileName)) return walkNoFile;
  Walk walk;
  walk.extractFileName = extractFileName;
  walk.facts = &facts;
  walk.file = FreeFileNumber();
  OpenFile(walk.file, fileName, FileMode::Binary);
  walk.fileLength = FileLength(walk.file);
  int16_t result = ReadHeader(walk) ? WalkBlocks(walk) : walkBadHeader;
  CloseFile(walk.file);
  return result;
}

int64_t FileSizeBytes(const Text& name) {
  if (!FindFirst(name, attributeDirectory)) return -1;
  return FoundSize();
}

Text FileSizeText(const Text& name) {
  int64_t size = FileSizeBytes(name);
  if (size < 0) return Text();
  Text digits = std::to_string(size);
  return digits.size() < 6 ? Blanks(6 - static_cast<int64_t>(digits.size())) + digits : digits;
}
