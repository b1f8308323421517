// The header rule as a whole run meets it: in a GIF89a file the sort flag
// and the pixel aspect byte carry a meaning and the picture is tested,
// reported and branded; a GIF87a file keeps both reserved and is refused
// with "Invalid Header!", unchanged. The branded files are read back by the
// tests' own decoder, which knows nothing of Vexlo, and show the same
// pixels as before.
#include <gtest/gtest.h>

#include "fixed_clock_run.h"
#include "gif_builder.h"
#include "gif_decoder.h"
#include "harness.h"

namespace {

const std::string board = "Header Board";
const std::string keys = "HEADER\x1b\r";

struct HeaderCase {
  const char* name;
  std::string signature;
  bool sorted;
  uint8_t aspect;
  bool branded;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

GifBytes Picture(const HeaderCase& c) {
  return GifHeader(c.signature, 4, 2, ScreenFlags(true, 1, c.sorted), 0, c.aspect) + ColourTable(1) + TinyImage(4, 2) +
         GifTrailer();
}

// The picture as the brand writer leaves it at the frozen moment.
GifBytes Branded(const GifBytes& stream) {
  BrandFields fields;
  fields.crcText = ReferenceCrcText(stream);
  fields.boardName = board;
  fields.dateText = "03-05-2024";
  fields.descriptionLines = {"HEADER"};
  return stream.substr(0, 4) + "9" + stream.substr(5, stream.size() - 6) + BrandBlock(fields) + GifTrailer();
}

class VexloHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(VexloHeader, BrandsGif89aAndRefusesGif87a) {
  if (FaketimePath().empty()) GTEST_SKIP() << "faketime is not installed";
  const HeaderCase& c = GetParam();
  if (c.branded) SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  ScratchDir dir;
  const GifBytes picture = Picture(c);
  WriteFileBytes(dir / "PIC.GIF", picture);
  RunResult run = RunAtFrozenMoment(VEXLO_PATH, {"pic.gif"}, keys, dir.path(), {{"VEXLO_BOARD", board}});
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 6u) << run.transcript;
  EXPECT_EQ(rows[3], "Testing File: PIC.GIF...");
  if (!c.branded) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(rows.back(), "Invalid Header!") << run.transcript;
    // Right before it, the reserved byte that is set: the aspect byte, or
    // the sort flag's byte.
    const std::string reserved = c.aspect != 0
                                     ? "Byte 12 of a GIF87a header is reserved and must be 0; it is 0x" +
                                           std::string(c.aspect == 0x31 ? "31" : "FF") + " here."
                                     : "Byte 10 of a GIF87a header is reserved and must be 0; it is 0x08 here.";
    EXPECT_EQ(rows[rows.size() - 2], reserved) << run.transcript;
    EXPECT_EQ(rows.size(), 7u) << run.transcript;
    EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture);
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.transcript << run.errors;
  EXPECT_EQ(rows[5], "   Version: " + c.signature);
  EXPECT_EQ(rows[11], "32-bit CRC: " + ReferenceCrcText(picture) + "H");
  EXPECT_EQ(rows.back(), "Branding PIC.GIF...Succesful!");
  const GifBytes after = ReadFileBytes(dir / "PIC.GIF");
  EXPECT_EQ(after, Branded(picture));
  // The screen descriptor is kept as it was: flags and aspect byte.
  EXPECT_EQ(after.substr(10, 3), picture.substr(10, 3));
  DecodedGif before = DecodeGif(picture);
  DecodedGif now = DecodeGif(after);
  ASSERT_EQ(now.error, "");
  EXPECT_EQ(now.frames, before.frames);
}

INSTANTIATE_TEST_SUITE_P(Headers, VexloHeader,
                         testing::Values(HeaderCase{"Gif89aAspect31", "GIF89a", false, 0x31, true},
                                         HeaderCase{"Gif89aAspectFF", "GIF89a", false, 0xFF, true},
                                         HeaderCase{"Gif89aSortFlag", "GIF89a", true, 0, true},
                                         HeaderCase{"Gif89aSortFlagAndAspect", "GIF89a", true, 0x31, true},
                                         HeaderCase{"Gif87aAspect31", "GIF87a", false, 0x31, false},
                                         HeaderCase{"Gif87aAspectFF", "GIF87a", false, 0xFF, false},
                                         HeaderCase{"Gif87aSortFlag", "GIF87a", true, 0, false},
                                         HeaderCase{"OtherVersionAspect", "GIF8zz", false, 0x31, false}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
