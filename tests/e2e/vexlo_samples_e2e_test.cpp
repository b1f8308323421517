// Every public sample picture, run through Vexlo as a user runs it: the
// report rows from row 5 on, the exit code, and the file afterwards (a valid
// picture is untouched unless it had bytes after its trailer, and then only
// those are gone; a rejected one is untouched).
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace {

// One row of the table below: a sample and what a run on it must show and leave behind. The test
// reads only the sign of a negative imageSize, so -1 and -2 are told apart by their rows alone;
// zero or more is the number of bytes that must remain in the file.
struct SampleCase {
  // The name within SAMPLES_DIR. Its stem also names the test, so two samples whose stems differ
  // only in punctuation would clash.
  const char* file;
  // The length of the GIF stream for an accepted picture; -1 header
  // rejected, -2 stream damaged.
  long long imageSize;
  // Transcript rows from row 5 on: the walker's message row, then the report
  // or the rejection.
  std::vector<std::string> rows;
};

// clang-format off
const std::vector<SampleCase> samples = {
    {"010-warnings_blank-garbage.gif", 43, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x2", " File Size: 66 bytes",
      "Image Size: 43 bytes", "Xtra Bytes: 23 bytes Trimmed", "32-bit CRC: AB68BD76H"}},
    {"bad_magic.gif", -1, {"", "The file does not start with GIF87a or GIF89a: it is not a GIF.", "Invalid Header!"}},
    {"bug00005_2.gif", 65646, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 400x331x256", " File Size: 65646 bytes",
      "Image Size: 65646 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: A37AA94EH"}},
    {"comment_after_last_frame.gif", 1625, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x256", " File Size: 1625 bytes",
      "Image Size: 1625 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 1E91591FH"}},
    {"empty.gif", -1, {"", "The file ends at byte 0, inside the header: the upload was cut short.", "Invalid Header!"}},
    {"fire.gif", 21280, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 30x60x256", " File Size: 21280 bytes",
      "Image Size: 21280 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 2EC7CEF9H"}},
    {"flanimatedimage-demo-player.gif", 2728141, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 440x625x256", " File Size: 2728141 bytes",
      "Image Size: 2728141 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 37297997H"}},
    {"hang_114.gif", -2, {"Byte 5298 holds 0x01 where a block must start, after image 1's data: the file", "is damaged there.", "Invalid Block Type 1 at 5298", "", "Invalid Image!"}},
    {"harvesters.gif", 815426, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1165x859x256", " File Size: 815426 bytes",
      "Image Size: 815426 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 67DAD5CEH"}},
    {"hippopotamus.interlaced.truncated.gif", -2, {"The file ends at byte 1024, inside image 1's data: the upload was cut short.", "Block Error =  3", "", "Invalid Image!"}},
    {"hopper.gif", 15305, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 128x128x256", " File Size: 15305 bytes",
      "Image Size: 15305 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 5783D05FH"}},
    {"hopper_zero_comment_subblocks.gif", 18316, {"", "   Version: GIF87a", " GIFLITE'd: No", "Resolution: 128x128x256", " File Size: 18316 bytes",
      "Image Size: 18316 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: D276BA8CH"}},
    {"icc-color-profile.gif", 16822, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x8", " File Size: 16822 bytes",
      "Image Size: 16822 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: EE369EFFH"}},
    {"id_000032_orig_id_000458_src_000005_op_arith8_pos_25_val_+26_+cov.gif", 26, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 32x32x4", " File Size: 28 bytes",
      "Image Size: 26 bytes", "Xtra Bytes: 2 bytes Trimmed", "32-bit CRC: C9547709H"}},
    // GIF89a with pixel aspect byte 0x31.
    {"iss634.gif", 277517, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 245x245x2", " File Size: 277517 bytes",
      "Image Size: 277517 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 8FBA2636H"}},
    {"issue-209-extension-block-type.gif", 68, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x8", " File Size: 68 bytes",
      "Image Size: 68 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 3AA1ABDFH"}},
    {"issue-96-small-codesize.gif", -1, {"", "Byte 10 of a GIF87a header is reserved and must be 0; it is 0x08 here.", "Invalid Header!"}},
    {"large-comment.gif", 13106, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x8", " File Size: 13106 bytes",
      "Image Size: 13106 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 550D03B2H"}},
    {"local-color-table.gif", 41, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x2", " File Size: 41 bytes",
      "Image Size: 41 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: FC284007H"}},
    {"moon_impact.gif", 171308, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 116x100x256", " File Size: 171355 bytes",
      "Image Size: 171308 bytes", "Xtra Bytes: 47 bytes Trimmed", "32-bit CRC: DFE2C530H"}},
    {"multiple_comments.gif", 1540, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 100x100x2", " File Size: 1540 bytes",
      "Image Size: 1540 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 6DFE20E0H"}},
    {"no_trailer.gif", -2, {"The file ends at byte 44, inside the trailer: the upload was cut short.", "Invalid Block Type-1 at 44", "", "Invalid Image!"}},
    {"nul-application-extension.gif", 78, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x8", " File Size: 78 bytes",
      "Image Size: 78 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 0089EEA5H"}},
    {"plain-text.gif", 90, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 40x8x8", " File Size: 90 bytes",
      "Image Size: 90 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 52C5F6D0H"}},
    {"porsche.gif", 5513, {"", "   Version: GIF87a", " GIFLITE'd: No", "Resolution: 320x200x32", " File Size: 6144 bytes",
      "Image Size: 5513 bytes", "Xtra Bytes: 631 bytes Trimmed", "32-bit CRC: F94644B0H"}},
    {"rock.gif", 1106994, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 600x338x128", " File Size: 1106994 bytes",
      "Image Size: 1106994 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: B273FF49H"}},
    {"rotating-squares.gif", 39473, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 80x80x256", " File Size: 42245 bytes",
      "Image Size: 39473 bytes", "Xtra Bytes: 2772 bytes Trimmed", "32-bit CRC: 7AF867E6H"}},
    {"solid2.gif", 18599, {"", "   Version: GIF87a", " GIFLITE'd: No", "Resolution: 640x400x128", " File Size: 18599 bytes",
      "Image Size: 18599 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 5010216FH"}},
    {"test_extents_transparency.gif", -2, {"Byte 207 holds 0x47 where a block must start, after image 1's data: the file is", "damaged there.", "Invalid Block Type 71 at 207", "", "Invalid Image!"}},
    {"treescap-interlaced.gif", 411, {"", "   Version: GIF87a", " GIFLITE'd: No", "Resolution: 40x40x16", " File Size: 411 bytes",
      "Image Size: 411 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: A4AA63FCH"}},
    {"truncated.gif", -2, {"The file ends at byte 40524, inside image 1's data: the upload was cut short.", "Block Error =  3", "", "Invalid Image!"}},
    {"truncated_header.gif", -1, {"", "The file ends at byte 4, inside the header: the upload was cut short.", "Invalid Header!"}},
    {"truncated_lzw.gif", -2, {"The file ends at byte 38, inside image 1's data: the upload was cut short.", "Block Error =  3", "", "Invalid Image!"}},
    {"video-001.interlaced.gif", 14142, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 150x103x256", " File Size: 14142 bytes",
      "Image Size: 14142 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 02234E66H"}},
    {"waves.gif", 186913, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 268x86x256", " File Size: 186913 bytes",
      "Image Size: 186913 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: EBE39455H"}},
    {"welcome2.gif", 36832, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 290x48x256", " File Size: 36832 bytes",
      "Image Size: 36832 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 033A42E3H"}},
    {"xmp-data.gif", 659, {"", "   Version: GIF89a", " GIFLITE'd: No", "Resolution: 1x1x8", " File Size: 659 bytes",
      "Image Size: 659 bytes", "Xtra Bytes: 0 bytes", "32-bit CRC: 82F72516H"}},
    {"zero-loop-count.gif", -1, {"", "Byte 10 of a GIF87a header is reserved and must be 0; it is 0x08 here.", "Invalid Header!"}},
};
// clang-format on

class SampleTest : public testing::TestWithParam<SampleCase> {};

// Copies the sample into a scratch folder, runs the program on the copy with a single Esc as
// input, then compares the rows, the exit code and the bytes left. For porsche.gif the copy starts
// at 6144 bytes, the report must speak of 631 bytes trimmed, and the first 5513 must remain.
TEST_P(SampleTest, ReportsAndKeepsThePicture) {
  const SampleCase& sample = GetParam();
  std::string source = std::string(SAMPLES_DIR) + "/" + sample.file;
  // The skip returns from the test at once, so a tree without the pictures reports skipped tests
  // and not failures from reading a file that isn't there.
  if (!PathExists(source)) {
    GTEST_SKIP() << "no sample " << source << ": the public test pictures are not beside the tree (../shared/samples)";
  }
  // The program works on a copy because it shortens a picture that has bytes after its trailer;
  // the sample itself must stay as it is for the next run.
  ScratchDir dir;
  std::string original = ReadFileBytes(source);
  // The copy is named in upper case while the command line gives the name in lower case, so the
  // run also covers the change of case that row 4 must show.
  WriteFileBytes(dir / "UPLOAD.GIF", original);

  // Esc at the description entry ends the run before anything is branded.
  RunResult run = RunChild(VEXLO_PATH, {"upload.gif"}, "\x1b", dir.path());
  std::vector<std::string> rows = run.Rows();
  // This has to stop the test, not merely record a failure: the iterators below would run past the
  // end of a shorter transcript. An accepted picture with 8 expected rows needs at least 12 here.
  ASSERT_GE(rows.size(), 4 + sample.rows.size()) << run.transcript;
  // Index 3 is row 4 counted from 1. The three rows above it are not compared.
  EXPECT_EQ(rows[3], "Testing File: UPLOAD.GIF...");
  // Takes exactly as many rows as the case lists, starting at index 4, so whatever an accepted
  // picture's run prints after its report doesn't disturb the comparison. For bad_magic.gif that
  // is indexes 4 to 6.
  std::vector<std::string> shown(rows.begin() + 4, rows.begin() + 4 + static_cast<long>(sample.rows.size()));
  EXPECT_EQ(shown, sample.rows) << run.transcript;

  // A rejected picture and an abort at the description both end with exit code 1.
  EXPECT_EQ(run.exitCode, 1);
  std::string after = ReadFileBytes(dir / "UPLOAD.GIF");
  // The exit code is 1 on both paths, so the end of the transcript and the bytes left are what
  // tell a rejection from an abort after the report.
  if (sample.imageSize < 0) {
    // The earlier check sets only a lower limit; here the count must match exactly, so a rejected
    // picture that still went on to the description entry would fail. For bad_magic.gif the
    // transcript must have 4 + 3 = 7 rows.
    EXPECT_EQ(rows.size(), 4 + sample.rows.size()) << "a rejected picture ends the run\n" << run.transcript;
    // Compares the contents and not just the length, so a byte changed in place is caught too.
    EXPECT_EQ(after, original);
  } else {
    // As the last row, this shows that the run got past the report and was ended by the Esc.
    EXPECT_EQ(rows.back(), "Vexlo Aborted!") << run.transcript;
    // With nothing to trim, imageSize equals the file's length and the prefix is the whole
    // original. The 28-byte sample with imageSize 26 must lose exactly its last two bytes. The
    // cast is sound because negative sizes took the other branch.
    EXPECT_EQ(after, original.substr(0, static_cast<size_t>(sample.imageSize)));
  }
}

std::string SampleName(const testing::TestParamInfo<SampleCase>& info) {
  std::string name;
  // Only the last extension is dropped, so video-001.interlaced.gif gives video_001_interlaced.
  // The loop keeps the string that string() returns by value, so it doesn't matter that the path
  // objects it came from are already gone.
  for (char c : std::filesystem::path(info.param.file).stem().string())
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Makes a separate test of each row, so one picture can be run or fail alone. The table must stay
// above this line in the same file, since it has to be built before it is read here.
INSTANTIATE_TEST_SUITE_P(Samples, SampleTest, testing::ValuesIn(samples), SampleName);

}  // namespace
