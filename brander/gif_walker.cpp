// The GIF walker: reads a stream from its header to its trailer, one block
// header or one sub-block at a time, and never decodes picture data. Image
// sub-blocks are skipped by their size bytes; extension sub-blocks (at most
// 255 bytes) are looked at whole, because their text is searched for the
// GIFLITE mark and the brand, and copied to the /X file.
//
// The walk reads through a window of its own: the file in order, in large
// page-aligned pieces that the file layer hands straight to the host, so a
// stream of any size costs one pass over the file and the same memory for
// any length. Each piece is summed into the file's CRC while it is still in
// the cache, which gives the report the CRC of the stream without reading
// the picture a second time.
//
// Blocks are read straight from the window: a block whose fixed-size fields
// lie inside it is checked once, not byte by byte, and extension data that
// lies inside it is looked at where it is. Only what straddles the window's
// end goes the slow way, through ByteAt and CopyBytes, which move the window on.
#include "gif_walker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "crc32.h"
#include "files.h"
#include "gif_blocks.h"
#include "gif_verify.h"
#include "page_aligned.h"
#include "path_reads.h"
#include "refusal_words.h"
#include "screen.h"

GifFacts gifFacts;

namespace {

constexpr int endOfFile = -1;

// Reads of this size go from the host straight into the window (the file
// layer passes reads of its own buffer's size or more through), the host
// copies fastest into page-aligned memory, and the piece is still in the
// processor's second-level cache when it is walked and summed. The fuzzer
// builds the walker with a tiny window, so that every block and sub-block
// meets a window edge.
#ifndef GIF_WALKER_WINDOW
#define GIF_WALKER_WINDOW (256 * 1024)
#endif
constexpr int64_t windowSize = GIF_WALKER_WINDOW;
// Zero bytes after the window's last byte. Walking a block that starts
// inside the window reads no further beyond its end than an image
// descriptor and the largest colour table, or one sub-block from a size
// byte inside it, so the walk over the window needs no check of each size
// byte against the window's end: a chain that runs past it stops on the
// zeros, and only where it stopped is checked.
constexpr int64_t windowPad = 1024;
static_assert(windowPad >= imageDescriptorLength + 1 + 3 * 256 && windowPad >= mostSubBlockData + 1);
static_assert(windowPad <= walkVerifyPad, "the verifier's buffers hold the zeros too");

// The window and the zeros after it, on a page boundary. It is not cleared
// when made: each read fills the part the walk looks at, and a small
// picture touches only the pages it needs.
constexpr size_t windowBytes = windowSize + windowPad;
using WindowAllocator = PageAligned<unsigned char>;
struct WindowRelease {
  void operator()(unsigned char* p) const { WindowAllocator().deallocate(p, windowBytes); }
};

// One walk: the open picture, the window on it, where the walk stands, and
// what it gathers.
//
// The window holds the bytes [windowStart, windowStart + windowLength). It
// only ever moves forward, to the piece right after it, because the walk
// only ever reads forward; so every byte of the file up to where the walk
// stopped passes through it once, in order, and is summed.
struct Walk {
  int file = 0;
  int64_t fileLength = 0;
  int64_t pos = 0;
  int blockError = 0;  // 1 label missing, 2 extension cut short, 3 image cut short
  // For the words of a refusal: the images begun so far, and the last whole
  // block's introducer (-1 before the first) and label.
  int64_t images = 0;
  int lastIntroducer = -1;
  int lastLabel = 0;
  int labelSeen = 0;  // the label of the extension being walked
  Text extractFileName;
  int extractFile = 0;  // the /X file's number while the walk goes on, or 0
  GifFacts* facts = nullptr;
  // A walk by path reads through its own descriptor and shows nothing.
  const PathFile* pathFile = nullptr;
  int readFailure = 0;
  bool inBrand = false;  // in the comment block of a brand, after its sub-block

  // The walk's own window; with /V the window is one of the verifier's
  // buffers, which the verifier reads its images from.
  std::unique_ptr<unsigned char[], WindowRelease> bytes;
  unsigned char* window = nullptr;
  int64_t windowCapacity = windowSize;
  WalkVerify* verify = nullptr;
  int64_t windowStart = 0;
  int64_t windowLength = 0;
  bool readToEnd = false;            // no more bytes can be read (the end, or a file grown shorter)
  uint32_t crcBefore = 0xFFFFFFFF;   // the CRC register over [0, windowStart)
  uint32_t crcThrough = 0xFFFFFFFF;  // the register over [0, windowStart + windowLength)
};

int64_t WindowEnd(const Walk& walk) { return walk.windowStart + walk.windowLength; }

// Reads the piece after the window into it and sums it. False when there is
// none: the end of the file (its length when the walk began), or a file that
// has grown shorter since.
bool NextWindow(Walk& walk) {
  int64_t start = WindowEnd(walk);
  int64_t wanted = std::min(walk.windowCapacity, walk.fileLength - start);
  if (walk.readToEnd || wanted <= 0) {
    walk.readToEnd = true;
    return false;
  }
  unsigned char* into = walk.verify != nullptr ? WalkVerifyNextBuffer(*walk.verify) : walk.window;
  int64_t got;
  if (walk.pathFile != nullptr) {
    got = ReadPathFile(*walk.pathFile, start, into, wanted, walk.readFailure);
  } else {
    SetPosition(walk.file, start);
    got = ReadBytesInto(walk.file, reinterpret_cast<char*>(into), wanted);
  }
  if (got < wanted) walk.readToEnd = true;
  if (got <= 0) return false;
  // A full window leaves the zeros after it as they were made; a short one
  // leaves bytes of the window before in their place.
  std::fill_n(into + got, windowPad, 0);
  walk.window = into;
  if (walk.verify != nullptr) WalkVerifyWindowMoved(*walk.verify, start, got);
  walk.windowStart = start;
  walk.windowLength = got;
  walk.crcBefore = walk.crcThrough;
  walk.crcThrough = Crc32Update(walk.window, static_cast<size_t>(got), walk.crcThrough);
  return true;
}

// Moves the window on until it holds `at` (never back: the walk reads
// forward). False when the file ends before `at`; a byte beyond the end
// moves nothing, so the window never starts after a byte the walk asked for.
[[gnu::noinline]] bool MoveWindowTo(Walk& walk, int64_t at) {
  if (at >= walk.fileLength || at < walk.windowStart) return false;
  while (at >= WindowEnd(walk)) {
    if (!NextWindow(walk)) return false;
  }
  return true;
}

// The window's offset of `at`, or -1 when the window does not hold it.
inline int64_t WindowOffset(const Walk& walk, int64_t at) {
  int64_t offset = at - walk.windowStart;
  return static_cast<uint64_t>(offset) < static_cast<uint64_t>(walk.windowLength) ? offset : -1;
}

// The byte at `at`, or -1 at or beyond the end of the file.
inline int ByteAt(Walk& walk, int64_t at) {
  int64_t offset = WindowOffset(walk, at);
  if (offset < 0) {
    if (!MoveWindowTo(walk, at)) return endOfFile;
    offset = at - walk.windowStart;
  }
  return walk.window[offset];
}

// Copies up to `count` bytes at `at` into `into` (fewer at the end of the
// file); returns the count copied.
int64_t CopyBytes(Walk& walk, int64_t at, int64_t count, char* into) {
  int64_t copied = 0;
  while (copied < count && ByteAt(walk, at) != endOfFile) {
    int64_t offset = at - walk.windowStart;
    int64_t take = std::min(count - copied, walk.windowLength - offset);
    std::copy_n(walk.window + offset, take, into + copied);
    at += take;
    copied += take;
  }
  return copied;
}

// The CRC of the file's first `length` bytes, or of as many as it holds.
// A walk that sets a length has read up to there or stopped short of it:
// the window starts at or before the last byte it asked for, and so before
// `length`. (A walk that stops at a block it does not know leaves 0.)
uint32_t StreamCrc(Walk& walk, int64_t length) {
  length = std::min(length, walk.fileLength);
  if (length <= 0) return 0;
  if (length > WindowEnd(walk)) MoveWindowTo(walk, length - 1);
  if (length >= WindowEnd(walk)) return walk.crcThrough ^ 0xFFFFFFFF;
  int64_t inWindow = std::max<int64_t>(length - walk.windowStart, 0);
  return Crc32Update(walk.window, static_cast<size_t>(inWindow), walk.crcBefore) ^ 0xFFFFFFFF;
}

// The size of the colour table that the packed flags announce, or 0.
inline int64_t ColourTableLength(unsigned flags) { return (flags & 0x80) ? 3 * (2 << (flags & 7)) : 0; }

// --- The words of a refusal

GifPart PartOfExtension(int label) {
  switch (label) {
    case labelComment: return GifPart::Comment;
    case labelGraphicControl: return GifPart::GraphicControl;
    case labelPlainText: return GifPart::PlainText;
    case labelApplication: return GifPart::Application;
    default: return GifPart::Extension;
  }
}

// The file ends inside `part` (of the image begun last; an extension's label,
// -1 when the file ends before it).
void EndsInside(Walk& walk, GifPart part, int label) {
  RefusalFacts& refusal = walk.facts->refusal;
  refusal.kind = RefusalKind::EndsInside;
  refusal.part = part;
  refusal.byte = walk.fileLength;
  refusal.image = walk.images;
  refusal.label = label;
}

// The part that the last whole block was: the header, or the screen's
// colour table, before the first block.
GifPart LastPart(const Walk& walk) {
  if (walk.lastIntroducer == introducerImage) return GifPart::ImageData;
  if (walk.lastIntroducer == introducerExtension) return PartOfExtension(walk.lastLabel);
  return walk.pos > headerLength ? GifPart::ScreenColourTable : GifPart::Header;
}

// `introducer` at the walk's position is no block: a byte that no block
// starts with, or the end of the file, inside the screen's colour table
// (which the walk has skipped by its length) or where the next block or the
// trailer belongs.
void NoBlockHere(Walk& walk, int introducer) {
  if (introducer == endOfFile) {
    EndsInside(walk, walk.pos > walk.fileLength ? GifPart::ScreenColourTable : GifPart::Trailer, 0);
    return;
  }
  RefusalFacts& refusal = walk.facts->refusal;
  refusal.kind = RefusalKind::NoBlock;
  refusal.byte = walk.pos;
  refusal.value = introducer;
  refusal.part = LastPart(walk);
  refusal.image = walk.images;
  refusal.label = walk.lastLabel;
}

// A screen size with the numeric mask: four digit places, wider values in
// full with "%" in front. Dimensions are unsigned 16-bit values.
Text ResolutionText(const Text& header) {
  unsigned width = UnpackWord(header, 6);
  unsigned height = UnpackWord(header, 8);
  int colours = 2 << (static_cast<unsigned char>(header[10]) & 7);
  return RemoveAll(FormatNumber("####", width) + FormatNumber("x####", height) + FormatNumber("x###", colours), " ");
}

// Checks the signature and the logical screen descriptor and fills the
// header facts. False when Vexlo does not accept the header.
// The words for a header refused as reserved bits set: `value` at `byte`.
bool RefuseReserved(Walk& walk, int64_t byte, int value) {
  walk.facts->refusal.kind = RefusalKind::Reserved;
  walk.facts->refusal.byte = byte;
  walk.facts->refusal.value = value;
  return false;
}

bool ReadHeader(Walk& walk) {
  char bytes[headerLength];
  Text header(bytes, static_cast<size_t>(CopyBytes(walk, 0, headerLength, bytes)));
  if (Left(header, 4) != "GIF8" || static_cast<int>(header.size()) < headerLength) {
    // What the file is instead, from its first bytes (the window is still at its start).
    char start[512];
    walk.facts->refusal =
        NotAGifRefusal(Text(start, static_cast<size_t>(CopyBytes(walk, 0, 512, start))), walk.fileLength);
  }
  if (Left(header, 4) != "GIF8") return false;
  walk.facts->signatureText = Left(header, 6);
  // A file too short for its screen descriptor has no picture to accept.
  if (static_cast<int>(header.size()) < headerLength) return false;
  walk.facts->resolutionText = ResolutionText(header);
  unsigned char flags = static_cast<unsigned char>(header[10]);
  // GIF89a gives the sort flag and the pixel aspect byte a meaning; GIF87a
  // kept both reserved, and a signature this walker does not know gets the
  // older, stricter reading.
  if (Left(header, 6) != "GIF89a") {
    if (flags & 0x08) return RefuseReserved(walk, 10, flags & 0x08);                               // the sort flag
    if (header[12] != 0) return RefuseReserved(walk, 12, static_cast<unsigned char>(header[12]));  // the aspect byte
  }
  walk.pos = headerLength + ColourTableLength(flags);
  return true;
}

// Appends one extension sub-block's data to the /X file. The file is opened
// at the first data to extract and stays open for the rest of the walk, so
// that a name swapped for a link while the walk goes on can never redirect
// the data (and a picture without extensions never opens it).
void ExtractData(Walk& walk, std::string_view data) {
  if (walk.extractFile == 0) {
    walk.extractFile = FreeFileNumber();
    OpenFileNoLink(walk.extractFile, walk.extractFileName, FileMode::Append);
  }
  WriteText(walk.extractFile, Text(data));
}

// A line of the brand's comment: its board and its date.
void TreatBrandLine(GifFacts& facts, std::string_view data) {
  auto value = [&](std::string_view head) {
    std::string_view rest = data.substr(head.size());
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    return Text(rest);
  };
  if (data.starts_with("From: ")) facts.brandBoard = value("From: ");
  if (data.starts_with("Date: ")) facts.brandDate = value("Date: ");
}

// Looks at the data of one extension sub-block. crcPending is true for the
// sub-block that follows a brand sub-block in the same comment block: it
// holds the CRC text that the brand stored.
void TreatExtensionData(Walk& walk, int label, int64_t dataPos, std::string_view data, bool& crcPending) {
  GifFacts& facts = *walk.facts;
  // The flag is only ever set, so once it is, the search can tell nothing more.
  if (!facts.liteFlag && data.size() >= 7 && data.find("GIFLITE") != std::string_view::npos) facts.liteFlag = true;
  if (crcPending) {
    facts.storedCrcText = Text(data.substr(0, 8));
    crcPending = false;
  } else if (walk.inBrand) {
    TreatBrandLine(facts, data);
  }
  if (label == labelComment && data.size() >= 2 && data[0] == 'V' && data[1] == 'X') {
    facts.brandRecord = PackLong(static_cast<uint32_t>(dataPos)) + Text(data.substr(std::min<size_t>(4, data.size())));
    facts.brandBoard.clear();
    facts.brandDate.clear();
    walk.inBrand = true;
    crcPending = true;
  }
  if (!walk.extractFileName.empty()) ExtractData(walk, data);
}

// An extension: label byte, then data sub-blocks up to the 0 size byte.
// Returns false when the file ends inside it (blockError set).
bool WalkExtension(Walk& walk) {
  walk.inBrand = false;
  walk.pos += 1;
  int label = ByteAt(walk, walk.pos);
  if (label == endOfFile) {
    walk.blockError = 1;
    EndsInside(walk, GifPart::Extension, -1);
    return false;
  }
  bool crcPending = false;
  walk.labelSeen = label;
  walk.pos += 1;
  int size = ByteAt(walk, walk.pos);
  while (size != 0) {
    if (size == endOfFile) {
      walk.blockError = 2;
      EndsInside(walk, PartOfExtension(label), label);
      return false;
    }
    walk.pos += 1;
    // The data and the size byte after it, where the window holds them all
    // (as it does for nearly every sub-block), are read where they lie.
    int64_t offset = WindowOffset(walk, walk.pos + size);
    if (offset >= 0) {
      const char* data = reinterpret_cast<const char*>(walk.window) + (offset - size);
      TreatExtensionData(walk, label, walk.pos, std::string_view(data, static_cast<size_t>(size)), crcPending);
      walk.pos += size;
      size = walk.window[offset];
      continue;
    }
    // Data cut short by the end of the file is still treated as read.
    char data[mostSubBlockData];
    int64_t got = CopyBytes(walk, walk.pos, size, data);
    TreatExtensionData(walk, label, walk.pos, std::string_view(data, static_cast<size_t>(got)), crcPending);
    walk.pos += size;
    if (walk.pos > walk.fileLength) {
      walk.blockError = 2;
      EndsInside(walk, PartOfExtension(label), label);
      return false;
    }
    size = ByteAt(walk, walk.pos);
  }
  walk.pos += 1;
  return true;
}

// The offset of the 0 size byte that ends the chain of sub-blocks whose
// first size byte is at `at` (inside the window, or in its zeros): an
// offset at or past the window's end when the chain runs out of it.
//
// Each size byte is found only from the one before, so a plain walk waits
// for every byte it reads. But sub-blocks come in runs of one size (255
// bytes in the image data of nearly every encoder, and the images of an
// animation begin alike), so the walk steps by the size it expects,
// `runSize` (never 0), and only checks the byte it lands on: along a run the
// next position is known before the byte there has been read.
inline int64_t ChainEnd(const unsigned char* window, int64_t at, unsigned& runSize) {
  for (;;) {
    const int64_t step = runSize + 1;
    while (window[at] == runSize) at += step;
    if (window[at] == 0) [[likely]]
      return at;
    runSize = window[at];
  }
}

// An image: descriptor, optional local colour table, LZW code size, then
// data sub-blocks skipped by their size bytes. False when the file ends
// inside it (blockError set).
bool WalkImage(Walk& walk) {
  walk.images += 1;
  const int64_t descriptorAt = walk.pos;
  // With /V the verifier is told of the image as it goes: its size, read
  // before the flags because the window only moves forward.
  uint64_t wanted = 0;
  if (walk.verify != nullptr) [[unlikely]] {
    int bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = std::max(ByteAt(walk, walk.pos + 5 + i), 0);
    wanted = uint64_t(bytes[0] | bytes[1] << 8) * uint64_t(bytes[2] | bytes[3] << 8);
  }
  int flags = ByteAt(walk, walk.pos + 9);
  if (flags == endOfFile) {
    walk.blockError = 3;
    EndsInside(walk, GifPart::ImageDescriptor, 0);
    return false;
  }
  walk.pos += imageDescriptorLength + 1 + ColourTableLength(flags);
  // Where the file ends, if it ends inside this image: in its colour table,
  // or in its data (from the code size on).
  const GifPart cutPart = walk.fileLength < descriptorAt + imageDescriptorLength + ColourTableLength(flags)
                              ? GifPart::ImageColourTable
                              : GifPart::ImageData;
  if (walk.verify != nullptr) [[unlikely]] {
    // A file that ends at the code size ends before the first size byte too.
    int codeSize = ByteAt(walk, walk.pos - 1);
    if (codeSize == endOfFile) {
      walk.blockError = 3;
      EndsInside(walk, cutPart, 0);
      return false;
    }
    WalkVerifyOpenImage(*walk.verify, wanted, codeSize, walk.pos);
  }
  for (;;) {
    // Size bytes that the window holds are followed there, without a check
    // of each against the window's end; where the chain runs out of the
    // window, the byte-wise way below takes it on into the next.
    int64_t offset = WindowOffset(walk, walk.pos);
    if (offset >= 0) {
      unsigned runSize = mostSubBlockData;
      offset = ChainEnd(walk.window, offset, runSize);
      walk.pos = walk.windowStart + offset;
      if (offset < walk.windowLength) break;  // the 0 size byte
    }
    int size = ByteAt(walk, walk.pos);
    if (size == endOfFile) {
      if (walk.verify != nullptr) WalkVerifyAbandonImage(*walk.verify);
      walk.blockError = 3;
      EndsInside(walk, cutPart, 0);
      return false;
    }
    if (size == 0) break;
    walk.pos += size + 1;
  }
  walk.pos += 1;
  if (walk.verify != nullptr) WalkVerifyCloseImage(*walk.verify, walk.pos);
  return true;
}

// The refusal's sentence on rows of its own, before the fixed message.
void ReportRefusal(const Walk& walk) { PrintRefusalSentence(walk.facts->refusal); }

void ReportBlockType(int64_t pos, int introducer) {
  PrintText("Invalid Block Type" + NumberText(introducer) + " at" + NumberText(static_cast<double>(pos)));
  PrintLineEnd();
}

void ReportBlockError(int blockError) {
  PrintText("Block Error = " + NumberText(blockError));
  PrintLineEnd();
}

// True when the eight bytes at `at`, which the window holds, are a graphic
// control extension: 0x21 0xF9, one sub-block of four bytes, the 0 size
// byte. Its fixed bytes are checked in one comparison.
inline bool GraphicControlAt(const unsigned char* window, int64_t at) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t bytes;
    std::memcpy(&bytes, window + at, graphicControlLength);
    return (bytes & 0xFF00000000FFFFFF) == 0x000000000004F921;
  } else {
    return window[at] == introducerExtension && window[at + 1] == labelGraphicControl && window[at + 2] == 4 &&
           window[at + 7] == 0;
  }
}

// Walks over the blocks that lie wholly inside the window, with the walk's
// position and the window in registers: an animation of tiny frames is all
// block headers, and the walk is then only as fast as this loop. Stops, with
// the position at its introducer, at the first block that it cannot finish
// inside the window or that has more to do than be skipped (the trailer, an
// unknown introducer, extension data to search, record or extract); the
// block functions above take that block whole.
void SkipWindowBlocks(Walk& walk) {
  const unsigned char* window = walk.window;
  const int64_t length = walk.windowLength;
  // With /X every extension's data goes to the file: none is skipped here.
  const bool extracting = !walk.extractFileName.empty();
  int64_t at = walk.pos - walk.windowStart;  // the introducer's offset in the window
  if (at < 0) return;
  unsigned runSize = mostSubBlockData;  // carried from one image to the next
  WalkVerify* const verify = walk.verify;
  int64_t images = walk.images;
  int lastIntroducer = walk.lastIntroducer, lastLabel = walk.lastLabel;
  // Reads up to windowPad beyond the window's end find zeros; a block is
  // taken only when its 0 size byte lies inside the window.
  while (at < length) {
    // The graphic control extension in front of an animation's every frame
    // is all fixed fields: its end does not wait for its size byte.
    if (!extracting && at + graphicControlLength <= length && GraphicControlAt(window, at)) [[likely]] {
      at += graphicControlLength;
      lastIntroducer = introducerExtension;
      lastLabel = labelGraphicControl;
      if (at >= length) break;
    }
    int64_t next;       // the offset of the block's 0 size byte
    int64_t chain = 0;  // an image's first size byte, else 0
    if (window[at] == introducerImage) [[likely]] {
      const unsigned flags = window[at + 9];
      next = at + imageDescriptorLength + 1;
      if (flags & 0x80) [[unlikely]]
        next += ColourTableLength(flags);
      chain = next;
      next = ChainEnd(window, next, runSize);
    } else if (window[at] == introducerExtension) {
      // Data that nothing needs to look at is skipped like an image's: the
      // GIFLITE mark needs seven bytes, the brand a comment.
      if (extracting || window[at + 1] == labelComment) break;
      unsigned largest = 0;
      for (next = at + 2; window[next] != 0; next += window[next] + 1) {
        largest = std::max<unsigned>(largest, window[next]);
      }
      if (largest >= 7 && !walk.facts->liteFlag) break;
    } else {
      break;
    }
    if (next >= length) break;
    if (verify != nullptr && chain != 0) [[unlikely]]
      WalkVerifyImageInWindow(*verify, at, chain, next + 1);
    lastIntroducer = window[at];
    lastLabel = window[at + 1];
    if (chain != 0) ++images;
    at = next + 1;
  }
  walk.pos = walk.windowStart + at;
  walk.images = images;
  walk.lastIntroducer = lastIntroducer;
  walk.lastLabel = lastLabel;
}

// The block loop from the first block to the trailer.
int16_t WalkBlocks(Walk& walk) {
  for (;;) {
    SkipWindowBlocks(walk);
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
      NoBlockHere(walk, introducer);
      if (walk.pathFile == nullptr) {
        ReportRefusal(walk);
        ReportBlockType(walk.pos, introducer);
      }
      return walkDamaged;
    }
    if (!whole) {
      if (walk.pathFile == nullptr) {
        ReportRefusal(walk);
        ReportBlockError(walk.blockError);
      }
      walk.facts->imageSize = walk.pos + 1;
      return walkDamaged;
    }
    walk.lastIntroducer = introducer;
    walk.lastLabel = introducer == introducerExtension ? walk.labelSeen : 0;
  }
}

}  // namespace

int16_t WalkGif(const Text& fileName, const Text& extractFileName, GifFacts& facts, WalkVerify* verify) {
  if (!FileExists(fileName)) return walkNoFile;
  Walk walk;
  walk.verify = verify;
  if (verify == nullptr) {
    walk.bytes.reset(WindowAllocator().allocate(windowBytes));
    walk.window = walk.bytes.get();
  }
  walk.extractFileName = extractFileName;
  walk.facts = &facts;
  facts.refusal = RefusalFacts();
  walk.file = FreeFileNumber();
  if (!OpenExistingFile(walk.file, fileName, FileMode::Binary)) return walkNoFile;
  walk.fileLength = FileLength(walk.file);
  if (verify != nullptr) {
    WalkVerifyFileLength(*verify, walk.fileLength);
    walk.windowCapacity = WalkVerifyWindowSize(*verify);
  }
  int16_t result = ReadHeader(walk) ? WalkBlocks(walk) : walkBadHeader;
  facts.streamCrc = result == walkBadHeader ? 0 : StreamCrc(walk, facts.imageSize);
  if (walk.extractFile != 0) CloseFile(walk.extractFile);
  CloseFile(walk.file);
  return result;
}

namespace {

bool OtherSignature(const GifFacts& facts) {
  return facts.signatureText != "GIF87a" && facts.signatureText != "GIF89a";
}

// With /V, a header refused for its reserved bits: an unknown signature is
// read with GIF87a's reserved bits, so with them set the header is no GIF87a
// header and the signature is what is wrong.
int16_t RefusedHeader(int16_t result, GifFacts& facts) {
  if (result == walkBadHeader && facts.refusal.kind == RefusalKind::Reserved && OtherSignature(facts)) {
    facts.refusal.kind = RefusalKind::Signature;
    facts.refusal.text = facts.signatureText;
  }
  return result;
}

// A walk that reached the trailer, with /V: a signature other than GIF87a or
// GIF89a is refused, else the verifier's verdict stands.
int16_t AcceptedWalk(GifFacts& facts, PictureDataCheck& check, WalkVerify& verify) {
  if (OtherSignature(facts)) {
    facts.refusal.kind = RefusalKind::Signature;
    facts.refusal.text = facts.signatureText;
    return walkBadHeader;
  }
  check = FinishWalkVerify(verify);
  // A short image whose data only the trailer follows ends with the file:
  // an upload cut short, and mended with an end, looks like this.
  if (check.refusal.kind == RefusalKind::DataShort && check.refusal.byte > 0 &&
      check.refusal.byte + 2 == facts.imageSize) {
    check.refusal.kind = RefusalKind::DataCutShort;
  }
  return walkDone;
}

}  // namespace

int16_t WalkAndVerifyGif(const Text& fileName, const Text& extractFileName, GifFacts& facts, PictureDataCheck& check,
                         int threads) {
  // Its workers are joined however the walk ends.
  std::unique_ptr<WalkVerify, WalkVerifyEnd> verify(StartWalkVerify(threads));
  int16_t result = WalkGif(fileName, extractFileName, facts, verify.get());
  if (result != walkDone) return RefusedHeader(result, facts);
  return AcceptedWalk(facts, check, *verify);
}

int16_t WalkPathGif(const PathFile& file, WalkVerify& verify, GifFacts& facts, PictureDataCheck& check,
                    uint32_t& fileCrc, int& readFailure) {
  Walk walk;
  walk.verify = &verify;
  walk.facts = &facts;
  walk.pathFile = &file;
  walk.fileLength = file.length;
  WalkVerifyFileLength(verify, walk.fileLength);
  walk.windowCapacity = WalkVerifyWindowSize(verify);
  int16_t result = ReadHeader(walk) ? WalkBlocks(walk) : walkBadHeader;
  facts.streamCrc = result == walkBadHeader ? 0 : StreamCrc(walk, facts.imageSize);
  // The rest of the file, for the CRC of the file as it is.
  uint32_t crc = walk.crcThrough;
  unsigned char rest[64 * 1024];
  for (int64_t at = WindowEnd(walk); walk.readFailure == 0 && at < walk.fileLength;) {
    int64_t got = ReadPathFile(file, at, rest, std::min<int64_t>(sizeof rest, walk.fileLength - at), walk.readFailure);
    if (got <= 0) break;
    crc = Crc32Update(rest, static_cast<size_t>(got), crc);
    at += got;
  }
  fileCrc = crc ^ 0xFFFFFFFF;
  readFailure = walk.readFailure;
  result = result == walkDone ? AcceptedWalk(facts, check, verify) : RefusedHeader(result, facts);
  // However the walk ended, the workers are done with the ring after this
  // (a second wait finds nothing left).
  PictureDataCheck finished = FinishWalkVerify(verify);
  check.imageCount = finished.imageCount;  // as far as the walk came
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
