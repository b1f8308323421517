// Vexlo /V run as a program, headless, with Esc as its only key: a picture
// that cannot be shown whole is refused after the walk with the line that
// names its first bad image, "Invalid Image!" and exit code 1, and is left
// exactly as it was (bytes after its trailer included); a whole picture goes
// on to the report as without /V; /V with /CRC is a CRC run.
#include <gtest/gtest.h>

#include <filesystem>

#include "gif_builder.h"
#include "harness.h"

namespace {

using Rows = std::vector<std::string>;

const std::string header = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);

// An image with its data in one sub-block (none for no data).
std::string ImageOf(uint16_t width, uint16_t height, uint8_t codeSize, const std::string& data) {
  return ImageBlock(width, height, 0, "", codeSize, data.empty() ? std::vector<std::string>{} : std::vector{data});
}

// 4 0 7 in 3 bits, lowest bit first: 7 is above the next free entry (6);
// it ends in the data's second byte, the file's byte 38.
const std::string invalidCode = header + ImageOf(2, 2, 2, "\xC4\x01") + GifTrailer();
// 4 1 2 5: two pixels, then the end code.
const std::string endsEarly = header + ImageOf(2, 2, 2, "\x8C\x0A") + GifTrailer();
const std::string codeSize12 = header + ImageOf(2, 2, 12, "\x01") + GifTrailer();
const std::string noImage = header + CommentBlock({"nothing to show"}) + GifTrailer();
const std::string whole = header + TinyImage(4, 2) + GifTrailer();
const std::string laterBad =
    header + TinyImage(4, 2) + GraphicControlBlock(4) + TinyImage(4, 2) + ImageOf(2, 2, 2, "\xC4\x01") + GifTrailer();

struct VerifyCase {
  const char* name;
  std::string upload;
  std::string line;      // the verifier's line, "" for a whole picture
  std::string sentence;  // the words before it
};

class VexloVerifyTest : public testing::TestWithParam<VerifyCase> {};

TEST_P(VexloVerifyTest, RefusesWhatCannotBeShownWholeAndChangesNothing) {
  const VerifyCase& c = GetParam();
  ScratchDir dir;
  // Bytes after the trailer: a refused picture keeps them, a whole one is trimmed as ever.
  WriteFileBytes(dir / "PIC.GIF", c.upload + "tail");
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/v"}, "\x1b", dir.path());
  Rows rows = run.Rows();
  ASSERT_GE(rows.size(), 7u) << run.transcript;
  EXPECT_EQ(rows[3], "Testing File: PIC.GIF...");
  EXPECT_EQ(run.exitCode, 1);
  if (c.line.empty()) {
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5], "   Version: GIF89a");
    EXPECT_EQ(TranscriptRows(run).back(), "Vexlo Aborted!");
    EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), c.upload);
  } else {
    Rows expected = SentenceRows(c.sentence);
    expected.insert(expected.end(), {c.line, "", "Invalid Image!"});
    const Rows shown = TranscriptRows(run);
    EXPECT_EQ(Rows(shown.begin() + 4, shown.end()), expected) << run.transcript;
    EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), c.upload + "tail");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, VexloVerifyTest,
    testing::Values(VerifyCase{"InvalidCode", invalidCode, "Image 1 of 1 has an invalid code at byte 38!",
                               "The data of image 1 is damaged at byte 38."},
                    VerifyCase{"EndCodeEarly", endsEarly, "Image 1 of 1 ends 2 pixels short!",
                               "The data of image 1 ends before the image is whole: the file is damaged."},
                    VerifyCase{"CodeSize12", codeSize12, "Image 1 of 1 has LZW code size 12!",
                               "Image 1 gives LZW code size 12, which no GIF encoder writes: the file is damaged."},
                    VerifyCase{"NoImage", noImage, "No image in the file!",
                               "The file holds no image with pixels: there is nothing to show."},
                    VerifyCase{"OnlyTheLastImageBad", laterBad,
                               "Image 3 of 3 has an invalid code at byte " + std::to_string(laterBad.size() - 3) + "!",
                               "The data of image 3 is damaged at byte " + std::to_string(laterBad.size() - 3) + "."},
                    VerifyCase{"Whole", whole, "", ""}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return info.param.name; });

// What was seen from outside: a picture whose data cannot be decoded passes
// the block walk and is reported (and would be branded) without /V.
TEST(VexloVerify, WithoutTheOptionTheDamagedDataGoesThrough) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", invalidCode);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif"}, "\x1b", dir.path());
  Rows rows = run.Rows();
  ASSERT_GE(rows.size(), 6u) << run.transcript;
  EXPECT_EQ(rows[5], "   Version: GIF89a");
  EXPECT_EQ(TranscriptRows(run).back(), "Vexlo Aborted!");
}

TEST(VexloVerify, ASignatureOtherThanGif87aOrGif89aIsAnInvalidHeader) {
  ScratchDir dir;
  std::string picture =
      GifHeader("GIF8xa", 4, 2, ScreenFlags(true, 1)) + ColourTable(1) + TinyImage(4, 2) + GifTrailer();
  WriteFileBytes(dir / "PIC.GIF", picture);
  RunResult run = RunChild(VEXLO_PATH, {"/V", "pic.gif"}, "\x1b", dir.path());
  EXPECT_EQ(TranscriptRows(run),
            (Rows{TranscriptRows(run)[0], "", "", "Testing File: PIC.GIF...", "",
                  "The file's signature is GIF8xa; a GIF's is GIF87a or GIF89a.", "Invalid Header!"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture);
  // Without /V the walk takes any two characters after "GIF8".
  run = RunChild(VEXLO_PATH, {"pic.gif"}, "\x1b", dir.path());
  EXPECT_EQ(TranscriptRows(run).back(), "Vexlo Aborted!");
}

TEST(VexloVerify, WithCrcItIsACrcRun) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", invalidCode);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif/v/crc"}, "", dir.path());
  EXPECT_EQ(TranscriptRows(run).back(), "CRC-32 for PIC.GIF is " + ReferenceCrcText(invalidCode) + "H");
  EXPECT_EQ(run.exitCode, 0);
}

// The sample whose images declare 65535 x 65535 pixels and hold few: the
// first is refused at once, with what it lacks in 64 bits.
TEST(VexloVerify, ASampleDeclaringHugeImagesIsRefused) {
  const std::string sample = std::string(SAMPLES_DIR) + "/bug00005_2.gif";
  if (!PathExists(sample)) GTEST_SKIP() << "no " << sample;
  ScratchDir dir;
  const std::string bytes = ReadFileBytes(sample);
  WriteFileBytes(dir / "HUGE.GIF", bytes);
  RunResult run = RunChild(VEXLO_PATH, {"huge.gif", "/v"}, "\x1b", dir.path());
  Rows rows = TranscriptRows(run);
  ASSERT_EQ(rows.size(), 8u) << run.transcript;
  EXPECT_EQ(rows[4], "The data of image 1 ends before the image is whole: the file is damaged.");
  EXPECT_EQ(rows[5], "Image 1 of 6 ends 4294703825 pixels short!");
  EXPECT_EQ(rows[7], "Invalid Image!");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadFileBytes(dir / "HUGE.GIF"), bytes);
}

// Only the main thread calls the platform, so a run under /V makes the same
// host calls every time, however the frames are shared among the workers:
// failing each call in turn gives the same table twice, and no strike
// changes the picture or lets it through.
TEST(VexloVerify, EveryHostCallOfARefusingRunCanFailAndTheTableRepeats) {
  std::string frames;
  for (int i = 0; i < 40; ++i) frames += GraphicControlBlock(4) + TinyImage(4, 2);
  const std::string picture = header + frames + ImageOf(2, 2, 2, "\xC4\x01") + frames + GifTrailer();
  auto table = [&] {
    return RunFaultTable([](long n) { return "fail:" + std::to_string(n) + ":EIO"; },
                         [&](const std::string& plan) {
                           ScratchDir dir;
                           WriteFileBytes(dir / "PIC.GIF", picture);
                           FaultRun run = RunWithFault(VEXLO_FAULTS_PATH, {"pic.gif", "/v"}, "\x1b", dir.path(), plan);
                           EXPECT_NE(run.run.exitCode, 0) << plan << "\n" << run.run.transcript;
                           EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture) << plan;
                           return run;
                         });
  };
  long calls = table();
  EXPECT_GT(calls, 0);
  EXPECT_EQ(table(), calls);
}

}  // namespace
