// The brand writer: one GIF comment block that names the picture, its
// resolution, the board, the date and the description, in front of the
// trailer, and the signature marked GIF89a.
//
// The picture is the operator's only copy, so the change is made in an order
// that keeps it a valid GIF at every moment: the block (without its
// introducer) is appended after the old trailer and forced to the disk, then
// the old trailer becomes the introducer, then the version byte changes. A
// failure on the way undoes the steps in the reverse order, as far as the
// disk lets it, so that a crash at any point of either leaves a picture that
// reads as before: byte for byte, or with the brand's bytes after its
// trailer, or with the whole brand. The run's lock (run.cpp) keeps a second
// run off the picture meanwhile.
#include "brand.h"

#include <algorithm>

#include "clock.h"
#include "crc32_file.h"
#include "describe.h"
#include "files.h"
#include "gif_walker.h"
#include "program.h"
#include "report.h"
#include "run.h"
#include "screen.h"

namespace {

constexpr size_t largestSubBlock = 255;
constexpr int64_t versionOffset = 4;
const Text extensionIntroducer = Char(0x21);
const Text commentLabel = Char(0xFE);
const Text trailer = Char(0x3B);
const Text blockTerminator = Char(0x00);
const Text brandMarker = "VX";

// One sub-block: a length byte (1..255) and the data.
Text SubBlock(const Text& data) { return Char(static_cast<int>(data.size())) + data; }

// How many bytes from `at` fill a sub-block without cutting a UTF-8
// character of several bytes in two (a reader that shows each sub-block on
// its own then never meets half a character).
size_t WholeCharacters(const Text& data, size_t at, size_t most) {
  size_t end = at;
  while (end < data.size()) {
    size_t length = std::max<size_t>(1, MultiByteCharLength(data, end));
    if (end + length - at > most) break;
    end += length;
  }
  return end - at;
}

// The data as consecutive sub-blocks of at most 255 bytes, so that the
// comment read as one text is the data unchanged. No piece may begin with
// the brand marker, or a later walk would take it for a brand of its own
// (and the piece after it for the stored CRC): such a piece gives up its
// first byte to a sub-block of one. Empty data gives no sub-block.
Text SubBlocks(const Text& data) {
  Text blocks;
  size_t at = 0;
  while (at < data.size()) {
    size_t take =
        data.compare(at, brandMarker.size(), brandMarker) == 0 ? 1 : WholeCharacters(data, at, largestSubBlock);
    blocks += SubBlock(data.substr(at, take));
    at += take;
  }
  return blocks;
}

Text BrandTag() { return brandMarker + TrimLeft(NumberText(versionNumber)); }

Text DescriptionBlocks() {
  Text blocks;
  for (const Text& line : descriptionLines) {
    if (line.empty()) break;
    blocks += SubBlocks(TrimRight(line) + lineEnd);
  }
  return blocks;
}

// Reads the byte at offset, or "" when the file holds none there.
Text ByteAt(int f, int64_t offset) {
  SetPosition(f, offset);
  return ReadBytes(f, 1);
}

// How far the change got: each flag is set before its write is tried, as
// a write that fails may still have reached the file.
struct BrandSteps {
  bool trailerTried = false;
  bool versionTried = false;
};

// After every step the file is a valid GIF: first the old stream with bytes
// after its trailer, then the stream with the comment, then marked GIF89a.
void WriteBrand(int f, int64_t oldLength, const Text& block, BrandSteps& steps) {
  SetPosition(f, oldLength);
  WriteBytes(f, block.substr(1));
  FlushFile(f);
  steps.trailerTried = true;
  SetPosition(f, oldLength - 1);
  WriteBytes(f, block.substr(0, 1));
  FlushFile(f);
  steps.versionTried = true;
  SetPosition(f, versionOffset);
  WriteBytes(f, "9");
  FlushFile(f);
}

// Undoes the change in the reverse order, each step forced to the disk
// before the next, so that the file stays a valid GIF after every one of
// them: the old trailer back (the block is then bytes after it), the old
// version byte, and only then the cut. A step that fails ends the undoing
// there, with the picture still whole: the block is never cut off while
// the stream still leads into it.
void PutBack(int f, int64_t oldLength, const Text& oldVersionByte, const BrandSteps& steps) {
  try {
    if (steps.trailerTried) {
      SetPosition(f, oldLength - 1);
      WriteBytes(f, trailer);
      FlushFile(f);
    }
    if (steps.versionTried) {
      SetPosition(f, versionOffset);
      WriteBytes(f, oldVersionByte);
      FlushFile(f);
    }
    SetFileLength(f, oldLength);
    FlushFile(f);
  } catch (const RunFailure&) {
  }
}

// The whole block for the run's values, from the introducer to the new trailer.
Text BuildBrandBlock(const Text& blockCrcText, const Text& date) {
  Text block = extensionIntroducer + commentLabel;
  block += SubBlock(BrandTag());
  block += SubBlocks(blockCrcText);
  block += SubBlocks(lineEnd + lineEnd);
  block += SubBlocks("Name: " + BrandedName() + lineEnd);
  block += SubBlocks("Rez : " + gifFacts.resolutionText + lineEnd);
  block += SubBlocks("From: " + boardName + lineEnd);
  block += SubBlocks("Date: " + date + lineEnd);
  block += SubBlocks("DIG:" + lineEnd + lineEnd);
  block += DescriptionBlocks();
  block += SubBlocks(lineEnd);
  return block + blockTerminator + trailer;
}

}  // namespace

Text BrandedName() {
  const Text& name = runOptions.gifName;
  Text onDisk = NameOnDisk(name);
  if (onDisk.empty()) return UpperCaseAscii(name);
  size_t cut = name.find_last_of("/\\");
  return UpperCaseAscii((cut == Text::npos ? Text() : name.substr(0, cut + 1)) + onDisk);
}

void BrandGif() {
  const Text date = TodayLongDate();
  const Text& name = runOptions.gifName;
  PrintLineEnd();
  PrintText("Branding " + DisplayName(name) + "...");

  // A file that vanished since the report is not created afresh by the open.
  int f = FreeFileNumber();
  bool found = OpenExistingFile(f, name, FileMode::Binary);
  int64_t oldLength = found ? FileLength(f) : 0;
  if (!found || oldLength <= versionOffset + 1 || ByteAt(f, oldLength - 1) != trailer) {
    PrintText("End-of-GIF marker not found...Aborting!");
    PrintLineEnd();
    if (found) CloseFile(f);
    EndProgram(255);
  }

  // An earlier brand that ended right after its marker left no CRC text;
  // the new brand then stores the CRC of the picture as it is now.
  Text blockCrcText = crcText.empty() ? FileCrcText(name) : crcText;
  Text block = BuildBrandBlock(blockCrcText, date);
  Text oldVersionByte = ByteAt(f, versionOffset);

  BeginFileChange();
  BrandSteps steps;
  try {
    WriteBrand(f, oldLength, block, steps);
  } catch (...) {
    PutBack(f, oldLength, oldVersionByte, steps);
    EndFileChange();
    throw;
  }
  EndFileChange();
  CloseFile(f);
  PrintText("Succesful!");
  PrintLineEnd();
}
