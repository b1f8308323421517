// The brand writer: the exact bytes of the brand block, the version byte,
// the refusal of a file without a trailer, long lines, and a picture that is
// put back byte for byte when writing fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "brand.h"
#include "clock.h"
#include "crc32_file.h"
#include "describe.h"
#include "gif_builder.h"
#include "gif_walker.h"
#include "harness.h"
#include "in_process_run.h"
#include "report.h"
#include "run.h"
#include "screen.h"
#include "vexlo_run.h"

namespace {

// A GIF87a picture of 4 x 2 pixels; its last byte is the trailer.
const GifBytes picture = SimpleGif(4, 2, "GIF87a");

GifBytes WithoutTrailer(const GifBytes& gif) { return gif.substr(0, gif.size() - 1); }

GifBytes AsGif89a(GifBytes gif) {
  gif[4] = '9';
  return gif;
}

// What the brand writer should leave: the picture up to its old trailer,
// marked GIF89a, the brand block and a new trailer.
GifBytes Branded(const GifBytes& gif, const BrandFields& fields) {
  return AsGif89a(WithoutTrailer(gif)) + BrandBlock(fields) + GifTrailer();
}

BrandFields Fields(std::vector<std::string> lines = {}) {
  BrandFields fields;
  fields.boardName = "Test Board";
  fields.descriptionLines = std::move(lines);
  return fields;
}

Text Opened(const Text& text) { return PadRight(text, descriptionWidth); }

class BrandGifTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetVexloRun();
    SetRunValues("Test Board");
    runOptions.gifName = "PIC.GIF";
    gifFacts.resolutionText = "4x2x4";
    crcText = "0123ABCD";
    SetFixedClock({1993, 3, 7, 12, 0, 0, 0});
  }
  void TearDown() override { SetFixedClock({0, 0, 0, 0, 0, 0, 0}); }

  RunResult Brand(const GifBytes& gif, const std::string& name = "PIC.GIF") {
    WriteFileBytes(dir_ / name, gif);
    return RunInProcess(BrandGif, "PIC.GIF");
  }
  std::string FileBytes(const std::string& name = "PIC.GIF") { return ReadFileBytes(dir_ / name); }

  ScratchDir dir_;
  WorkingDir into_{dir_.path()};
};

TEST_F(BrandGifTest, WritesTheBlockOverTheTrailerAndMarksGif89a) {
  descriptionLines[0] = Opened("HELLO");
  RunResult result = Brand(picture);
  EXPECT_EQ(result.exitCode, 0);
  // clang-format off
  const std::string block =
      std::string("\x21\xFE", 2) + "\x04VX12" + "\x08" "0123ABCD" + "\x04\r\n\r\n" +
      "\x0FName: PIC.GIF\r\n" + "\x0DRez : 4x2x4\r\n" + "\x12" "From: Test Board\r\n" +
      "\x12" "Date: 03-07-1993\r\n" + "\x08" "DIG:\r\n\r\n" + "\x07HELLO\r\n" + "\x02\r\n" +
      std::string("\x00\x3B", 2);
  // clang-format on
  GifBytes want = picture.substr(0, 4) + "9" + picture.substr(5, picture.size() - 6) + block;
  EXPECT_EQ(FileBytes(), want);
  EXPECT_EQ(FileBytes().size(), picture.size() + block.size() - 1);
  std::vector<std::string> rows = result.Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "Branding PIC.GIF...Succesful!");
}

struct DescriptionCase {
  const char* name;
  std::vector<Text> lines;           // descriptionLines 1..
  std::vector<std::string> written;  // the description sub-blocks' lines, without CR LF
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class BrandDescriptions : public BrandGifTest, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(BrandDescriptions, BecomeOneSubBlockPerLine) {
  const DescriptionCase& c = GetParam();
  for (size_t i = 0; i < c.lines.size(); ++i) descriptionLines[i] = c.lines[i];
  EXPECT_EQ(Brand(picture).exitCode, 0);
  EXPECT_EQ(FileBytes(), Branded(picture, Fields(c.written)));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BrandDescriptions,
    testing::Values(DescriptionCase{"None", {}, {}},
                    DescriptionCase{"OneLineTrailingBlanksRemoved", {Opened("HELLO")}, {"HELLO"}},
                    DescriptionCase{"LeadingBlanksStay", {Opened("   INDENTED  TEXT")}, {"   INDENTED  TEXT"}},
                    DescriptionCase{
                        "BlankLineBetweenIsAnEmptyLine", {Opened("A"), Opened(""), Opened("C")}, {"A", "", "C"}},
                    DescriptionCase{"BlankOnlyLine", {Opened("")}, {""}},
                    DescriptionCase{"StopsAtFirstEmptyLine", {Opened("A"), "", Opened("C")}, {"A"}},
                    DescriptionCase{"FullLines",
                                    {Text(45, '1'), Text(45, '2'), Text(45, '3'), Text(45, '4'), Text(45, '5')},
                                    {Text(45, '1'), Text(45, '2'), Text(45, '3'), Text(45, '4'), Text(45, '5')}}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST_F(BrandGifTest, Gif89aKeepsItsSignature) {
  GifBytes gif = SimpleGif(4, 2, "GIF89a");
  Brand(gif);
  EXPECT_EQ(FileBytes(), Branded(gif, Fields()));
}

TEST_F(BrandGifTest, SecondBrandFollowsTheFirstUntouched) {
  BrandFields first = Fields({"FIRST"});
  first.dateText = "01-02-1992";
  GifBytes once = Branded(picture, first);
  descriptionLines[0] = Opened("SECOND");
  Brand(once);
  EXPECT_EQ(FileBytes(), WithoutTrailer(once) + BrandBlock(Fields({"SECOND"})) + GifTrailer());
}

TEST_F(BrandGifTest, NameKeepsTheDirectoryTyped) {
  std::filesystem::create_directory(dir_ / "GIFS");
  runOptions.gifName = "GIFS\\PIC.GIF";
  Brand(picture, "GIFS/PIC.GIF");
  BrandFields fields = Fields();
  fields.gifName = "GIFS\\PIC.GIF";
  EXPECT_EQ(FileBytes("GIFS/PIC.GIF"), Branded(picture, fields));
}

// Without the trailer as its last byte the file is left exactly as it was.
TEST_F(BrandGifTest, RefusesFileWhoseLastByteIsNotTheTrailer) {
  for (const GifBytes& gif : {picture + "X", WithoutTrailer(picture), GifBytes()}) {
    RunResult result = Brand(gif);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(FileBytes(), gif);
    ASSERT_GE(result.Rows().size(), 2u);
    EXPECT_EQ(result.Rows()[1], "Branding PIC.GIF...End-of-GIF marker not found...Aborting!");
  }
}

TEST_F(BrandGifTest, MissingFileIsNotCreated) {
  RunResult result = RunInProcess(BrandGif, "PIC.GIF");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_FALSE(PathExists(dir_ / "PIC.GIF"));
}

// A board name of 300 characters: the From line is split into sub-blocks of
// 255 bytes and the rest, so the comment read as one text is unchanged.
TEST_F(BrandGifTest, LongLinesAreSplitIntoSubBlocksOf255) {
  const Text board(300, 'B');
  SetRunValues(board);
  Brand(picture);
  const Text from = "From: " + board + "\r\n";  // 308 bytes
  const std::string expected = AsGif89a(WithoutTrailer(picture)) + std::string("\x21\xFE", 2) + SubBlock("VX12") +
                               SubBlock("0123ABCD") + SubBlock("\r\n\r\n") + SubBlock("Name: PIC.GIF\r\n") +
                               SubBlock("Rez : 4x2x4\r\n") + SubBlock(from.substr(0, 255)) +
                               SubBlock(from.substr(255)) + SubBlock("Date: 03-07-1993\r\n") +
                               SubBlock("DIG:\r\n\r\n") + SubBlock("\r\n") + std::string("\0;", 2);
  EXPECT_EQ(FileBytes(), expected);
  GifFacts facts;
  EXPECT_EQ(WalkGif("PIC.GIF", "", facts), 0);
  EXPECT_EQ(facts.storedCrcText, "0123ABCD");
}

// A Linux name keeps its UTF-8 bytes in the Name line, with the disk's
// spelling and ASCII letters upper-cased; where the line needs a second
// sub-block, the cut falls before a character of two bytes, never inside it.
TEST_F(BrandGifTest, NameLineKeepsUtf8AndIsNeverCutInsideACharacter) {
  const Text onDisk = Text(248, 'a') + "\xC3\xA9.gif";  // e acute at bytes 254 and 255 of the line
  runOptions.gifName = Text(248, 'A') + "\xC3\xA9.GIF";
  WriteFileBytes(dir_ / onDisk, picture);
  RunInProcess(BrandGif, "");
  const Text name = "Name: " + Text(248, 'A') + "\xC3\xA9.GIF\r\n";
  const std::string expected = AsGif89a(WithoutTrailer(picture)) + std::string("\x21\xFE", 2) + SubBlock("VX12") +
                               SubBlock("0123ABCD") + SubBlock("\r\n\r\n") + SubBlock(name.substr(0, 254)) +
                               SubBlock(name.substr(254)) + SubBlock("Rez : 4x2x4\r\n") +
                               SubBlock("From: Test Board\r\n") + SubBlock("Date: 03-07-1993\r\n") +
                               SubBlock("DIG:\r\n\r\n") + SubBlock("\r\n") + std::string("\0;", 2);
  EXPECT_EQ(FileBytes(onDisk), expected);
}

// An earlier brand that stored no CRC text leaves crcText empty: the new
// brand stores the CRC of the picture as it is before this brand.
TEST_F(BrandGifTest, EmptyCrcTextStoresThePicturesCrc) {
  crcText.clear();
  GifBytes gif = WithoutTrailer(picture) + CommentBlock({"VX12"}) + GifTrailer();
  WriteFileBytes(dir_ / "PIC.GIF", gif);
  Text crcBefore = FileCrcText("PIC.GIF");
  ASSERT_EQ(crcBefore.size(), 8u);
  Brand(gif);
  BrandFields fields = Fields();
  fields.crcText = crcBefore;
  EXPECT_EQ(FileBytes(), AsGif89a(WithoutTrailer(gif)) + BrandBlock(fields) + GifTrailer());
}

// A description line starting with the brand marker must not read back as a
// brand of its own: it is written as [1] "V" and the rest, and a later walk
// still finds the real brand's CRC.
TEST_F(BrandGifTest, DescriptionStartingWithMarkerIsNotTakenForABrand) {
  descriptionLines[0] = Opened("VX IS MY FAVOURITE");
  descriptionLines[1] = Opened("SECOND LINE");
  Brand(picture);
  EXPECT_NE(FileBytes().find(SubBlock("V") + SubBlock("X IS MY FAVOURITE\r\n") + SubBlock("SECOND LINE\r\n")),
            std::string::npos);
  GifFacts facts;
  EXPECT_EQ(WalkGif("PIC.GIF", "", facts), 0);
  EXPECT_EQ(facts.storedCrcText, "0123ABCD");
  ASSERT_EQ(facts.brandRecord.size(), 4u);
  // The brand record points at the tag's data.
  EXPECT_EQ(FileBytes().substr(UnpackLong(facts.brandRecord), 4), "VX12");
}

// Writing past a file size limit fails (error 61) in the middle of the
// block: the picture is put back byte for byte before the failure path runs.
TEST_F(BrandGifTest, FailedWriteLeavesPictureIdentical) {
  descriptionLines[0] = Opened("HELLO");
  WriteFileBytes(dir_ / "PIC.GIF", picture);
  signal(SIGXFSZ, SIG_IGN);  // as the programs do: the write fails instead
  for (rlim_t room : {0, 1, 20}) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = picture.size() + room;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    RunResult result = RunInProcess(BrandGif, "PIC.GIF");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(result.exitCode, 61) << result.transcript;
    EXPECT_NE(result.transcript.find("Error 61 at pgm-ctr:"), std::string::npos) << result.transcript;
    EXPECT_EQ(FileBytes(), picture) << "room " << room;
  }
}

}  // namespace
