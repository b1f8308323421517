// The test step and the information report, run in-process on pictures made
// byte by byte: the exact report rows, the cut after the trailer, the CRC
// line, and files that are rejected or cannot be changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extract_file.h"
#include "gif_builder.h"
#include "gif_walker.h"
#include "harness.h"
#include "in_process_run.h"
#include "program.h"
#include "report.h"
#include "run.h"
#include "screen.h"
#include "text.h"
#include "vexlo_run.h"

namespace {

// The test step and the report as the run calls them.
void TestAndReport() {
  ResetVexloRun();
  ParseCommandLine(TrimRight(TrimLeft(UpperCase(CommandTail()))));
  TestGif();
  ReportFacts();
}

// Transcript rows from row 4 on (rows 1 to 3 stay empty).
std::vector<std::string> RowsFrom4(const RunResult& run) {
  std::vector<std::string> rows = run.Rows();
  if (rows.size() <= 3) return {};
  return std::vector<std::string>(rows.begin() + 3, rows.end());
}

class ReportTest : public testing::Test {
 protected:
  ReportTest() : cwd_(dir_.path()) {}

  RunResult Run(const std::string& bytes, const Text& tail = "pic.gif") {
    WriteFileBytes(dir_ / "PIC.GIF", bytes);
    return RunInProcess(TestAndReport, tail);
  }

  std::string Picture() { return ReadFileBytes(dir_ / "PIC.GIF"); }

  ScratchDir dir_;
  WorkingDir cwd_;
};

std::vector<std::string> ReportRows(const std::string& version, const std::string& lite, const std::string& resolution,
                                    int64_t fileSize, int64_t imageSize, const std::string& extraLine,
                                    const std::string& crc) {
  return {"Testing File: PIC.GIF...",
          "",
          "   Version: " + version,
          " GIFLITE'd: " + lite,
          "Resolution: " + resolution,
          " File Size: " + std::to_string(fileSize) + " bytes",
          "Image Size: " + std::to_string(imageSize) + " bytes",
          extraLine,
          "32-bit CRC: " + crc + "H"};
}

// --- Clean files and bytes after the trailer ------------------------------

struct ExtraCase {
  const char* name;
  std::string extra;
  const char* extraLine;
};

class ExtraBytesTest : public ReportTest, public testing::WithParamInterface<ExtraCase> {};

TEST_P(ExtraBytesTest, CutsBytesAfterTheTrailerAndShowsTheCrcAfterTheCut) {
  const std::string picture = GifOfLength(1000);
  const std::string& extra = GetParam().extra;
  RunResult run = Run(picture + extra);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(RowsFrom4(run), ReportRows("GIF87a", "No", "4x2x4", static_cast<int64_t>(1000 + extra.size()), 1000,
                                       GetParam().extraLine, ReferenceCrcText(picture)));
  EXPECT_EQ(Picture(), picture);
  EXPECT_EQ(crcText, ReferenceCrcText(picture));
}

INSTANTIATE_TEST_SUITE_P(
    Extras, ExtraBytesTest,
    testing::Values(ExtraCase{"none", "", "Xtra Bytes: 0 bytes"},
                    ExtraCase{"secondTrailer", ";", "Xtra Bytes: 1 bytes Trimmed"},
                    ExtraCase{"bytes24", std::string(24, '\0'), "Xtra Bytes: 24 bytes Trimmed"},
                    ExtraCase{"bytes40000", std::string(40000, 'z'), "Xtra Bytes: 40000 bytes Trimmed"},
                    ExtraCase{"bytes65536", std::string(65536, ';'), "Xtra Bytes: 65536 bytes Trimmed"},
                    ExtraCase{"bytes5000000", std::string(5000000, '\x3B'), "Xtra Bytes: 5000000 bytes Trimmed"}),
    [](const testing::TestParamInfo<ExtraCase>& info) { return info.param.name; });

TEST_F(ReportTest, LargeFileShowsItsSizeInFull) {
  const std::string picture = GifOfLength(1200000, "GIF89a");
  RunResult run = Run(picture + "tail");
  EXPECT_EQ(RowsFrom4(run), ReportRows("GIF89a", "No", "4x2x4", 1200004, 1200000, "Xtra Bytes: 4 bytes Trimmed",
                                       ReferenceCrcText(picture)));
  EXPECT_EQ(Picture(), picture);
}

TEST_F(ReportTest, WideScreenAndGifliteMark) {
  std::string head = GifHeader("GIF89a", 40000, 2, ScreenFlags(true, 1)) + ColourTable(1);
  std::string picture = head + ApplicationBlock("GIFLITE 1.0", {"x"}) + TinyImage(4, 2) + GifTrailer();
  RunResult run = Run(picture);
  int64_t size = static_cast<int64_t>(picture.size());
  EXPECT_EQ(RowsFrom4(run),
            ReportRows("GIF89a", "Yes", "%40000x2x4", size, size, "Xtra Bytes: 0 bytes", ReferenceCrcText(picture)));
  EXPECT_EQ(liteText, "Yes");
}

// --- Branded files --------------------------------------------------------

TEST_F(ReportTest, BrandedFileShowsStoredCrcAndTheBrandRecord) {
  BrandFields first;
  first.crcText = "1234ABCD";
  first.descriptionLines = {"FIRST"};
  BrandFields second;
  second.crcText = "CAFE0042";
  std::string beforeSecond = GifOfLength(300);
  beforeSecond.pop_back();  // the brand block replaces the trailer
  beforeSecond += BrandBlock(first);
  std::string picture = beforeSecond + BrandBlock(second) + GifTrailer();
  std::string extra(300, 'e');
  RunResult run = Run(picture + extra);
  std::string record = PackLong(static_cast<uint32_t>(beforeSecond.size() + 3));
  int64_t size = static_cast<int64_t>(picture.size());
  std::vector<std::string> rows =
      ReportRows("GIF87a", "No", "4x2x4", size + 300, size, "Xtra Bytes: 300 bytes Trimmed", "CAFE0042");
  rows.push_back("Previously Vexloed!");
  rows.push_back("Brand block at byte " + std::to_string(beforeSecond.size() + 3) + ".");
  EXPECT_EQ(RowsFrom4(run), rows);
  EXPECT_EQ(gifFacts.brandRecord, record);
  EXPECT_EQ(crcText, "CAFE0042");
  EXPECT_EQ(Picture(), picture);
}

TEST_F(ReportTest, BrandRecordLineSaysWhereTheBrandLiesInWords) {
  // The brand's data lies at 0x0A0D: its offset bytes are CR, LF, 0, 0,
  // which the line once showed as two odd glyphs.
  std::string picture = GifOfLength(0x0A0D - 2);
  picture.pop_back();
  picture += BrandBlock(BrandFields()) + GifTrailer();
  RunResult run = Run(picture);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(gifFacts.brandRecord, std::string("\x0D\x0A\x00\x00", 4));
  std::vector<std::string> rows = RowsFrom4(run);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[9], "Previously Vexloed!");
  EXPECT_EQ(rows[10], "Brand block at byte 2,573.");
  EXPECT_EQ(CursorRow(), 15);
}

TEST(BrandRecordLine, GroupsTheOffsetAndKeepsTheRestAsText) {
  struct Case {
    uint32_t offset;
    std::string rest;
    std::string line;
  };
  const Case cases[] = {
      {0, "", "Brand block at byte 0."},
      {999, "", "Brand block at byte 999."},
      {1000, "", "Brand block at byte 1,000."},
      {123456, "", "Brand block at byte 123,456."},
      {1234567, "", "Brand block at byte 1,234,567."},
      {4294967295u, "", "Brand block at byte 4,294,967,295."},
      {3199, " more", "Brand block at byte 3,199.  more"},
      {42, "\r\n", "Brand block at byte 42. \r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(BrandRecordLine(PackLong(c.offset) + c.rest), c.line) << c.offset;
}

TEST_F(ReportTest, BrandWithoutStoredCrcFallsBackToTheFileCrc) {
  std::string picture = GifOfLength(200);
  picture.pop_back();
  picture += CommentBlock({"VX12"}) + GifTrailer();
  RunResult run = Run(picture);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(crcText, ReferenceCrcText(picture));
  std::vector<std::string> rows = RowsFrom4(run);
  ASSERT_GE(rows.size(), 11u);
  EXPECT_EQ(rows[8], "32-bit CRC: " + ReferenceCrcText(picture) + "H");
  EXPECT_EQ(rows[9], "Previously Vexloed!");
}

// --- Rejected files and files that cannot be changed ----------------------

struct RejectCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;
  int exitCode;
};

class RejectTest : public ReportTest, public testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, EndsTheRunAndLeavesTheFileAsItWas) {
  RunResult run = Run(GetParam().bytes);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(RowsFrom4(run), GetParam().rows);
  EXPECT_EQ(Picture(), GetParam().bytes);
}

const std::string header = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rejected, RejectTest,
    testing::Values(
        RejectCase{"badIntroducer", header + "\x2A" + TinyImage(4, 2) + GifTrailer() + "extra",
                   {"Testing File: PIC.GIF...",
                    "Byte 25 holds 0x2A where a block must start, after the screen's colour table:",
                    "the file is damaged there.", "Invalid Block Type 42 at 25", "", "Invalid Image!"}, 1},
        RejectCase{"cutInsideImage", header + TinyImage(4, 2).substr(0, 14),
                   {"Testing File: PIC.GIF...",
                    "The file ends at byte 39, inside image 1's data: the upload was cut short.",
                    "Block Error =  3", "", "Invalid Image!"}, 1},
        RejectCase{"sortFlag", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + GifTrailer() + "x",
                   {"Testing File: PIC.GIF...", "",
                    "Byte 10 of a GIF87a header is reserved and must be 0; it is 0x08 here.", "Invalid Header!"}, 1},
        RejectCase{"aspectByte", GifHeader("GIF87a", 4, 2, 0, 0, 1) + GifTrailer() + "x",
                   {"Testing File: PIC.GIF...", "",
                    "Byte 12 of a GIF87a header is reserved and must be 0; it is 0x01 here.", "Invalid Header!"}, 1},
        RejectCase{"shortGif8", "GIF89a\x04\x00",
                   {"Testing File: PIC.GIF...", "",
                    "The file ends at byte 7, inside the header: the upload was cut short.", "Invalid Header!"}, 1},
        RejectCase{"notAGif", "hello, world\n",
                   {"Testing File: PIC.GIF...", "", "The file is text, not a GIF.", "Invalid Header!"}, 1}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });
// clang-format on

// The checks before the first change, then the test step: an extract file
// that is the picture is refused before the test begins.
void CheckThenTest() {
  ResetVexloRun();
  ParseCommandLine(TrimRight(TrimLeft(UpperCase(CommandTail()))));
  CheckExtractBeforeChanges(runOptions.extractFileName, runOptions.gifName);
  TestGif();
  ReportFacts();
}

TEST_F(ReportTest, ExtractionIntoThePictureItselfIsRefusedBeforeTheTest) {
  std::string picture = header + CommentBlock({"note"}) + TinyImage(4, 2) + GifTrailer() + "extra";
  // Another name for the same file counts too.
  ASSERT_EQ(symlink("PIC.GIF", (dir_ / "LINK.GIF").c_str()), 0);
  for (const char* name : {"PIC.GIF", "LINK.GIF"}) {
    WriteFileBytes(dir_ / "PIC.GIF", picture);
    RunResult run = RunInProcess(CheckThenTest, "pic.gif /x:" + std::string(name));
    EXPECT_EQ(run.exitCode, 75) << name;
    EXPECT_EQ(RowsFrom4(run), (std::vector<std::string>{"The extract file " + std::string(name) +
                                                            " is the picture itself; name another file.",
                                                        "Error 75 at pgm-ctr: 363"}))
        << name;
    EXPECT_EQ(Picture(), picture) << name;
  }
}

TEST_F(ReportTest, ExtractionGoesToItsOwnFile) {
  std::string picture = header + CommentBlock({"note", "s"}) + TinyImage(4, 2) + GifTrailer();
  RunResult run = Run(picture, "pic.gif /x:notes.txt");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "NOTES.TXT"), "notes");
  EXPECT_EQ(Picture(), picture);
}

// Runs the rest of the scope with the effective user "nobody" when the tests
// run as root, so that a file without write permission really cannot be
// written.
class AsUnprivileged {
 public:
  AsUnprivileged() {
    if (geteuid() == 0) switched_ = seteuid(65534) == 0;
  }
  ~AsUnprivileged() {
    if (switched_) (void)seteuid(0);
  }

 private:
  bool switched_ = false;
};

// The test and report of PIC.GIF holding `bytes`, made read-only, by a user
// who may not write it.
RunResult RunOnReadOnlyPicture(const ScratchDir& dir, const std::string& bytes) {
  WriteFileBytes(dir / "PIC.GIF", bytes);
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "PIC.GIF").c_str(), 0444);
  RunResult run;
  {
    AsUnprivileged nobody;
    run = RunInProcess(TestAndReport, "pic.gif");
  }
  chmod((dir / "PIC.GIF").c_str(), 0644);
  return run;
}

TEST_F(ReportTest, ReadOnlyPictureReportsAndFailsAtTheCut) {
  std::string picture = GifOfLength(500);
  RunResult run = RunOnReadOnlyPicture(dir_, picture + std::string(24, 'j'));
  EXPECT_EQ(run.exitCode, 75);
  std::vector<std::string> rows = RowsFrom4(run);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[7], "Xtra Bytes: 24 bytes") << "no ' Trimmed' for a cut that failed";
  EXPECT_EQ(rows[8], "PIC.GIF is read-only; make it writable first.");
  EXPECT_EQ(rows[9].rfind("Error 75 at pgm-ctr:", 0), 0u) << rows[9];
  EXPECT_EQ(Picture(), picture + std::string(24, 'j'));
}

TEST_F(ReportTest, ReadOnlyPictureWithoutExtraBytesReportsInFull) {
  std::string picture = GifOfLength(500);
  RunResult run = RunOnReadOnlyPicture(dir_, picture);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(RowsFrom4(run),
            ReportRows("GIF87a", "No", "4x2x4", 500, 500, "Xtra Bytes: 0 bytes", ReferenceCrcText(picture)));
}

// --- TruncateFile ---------------------------------------------------------

TEST_F(ReportTest, TruncateFileOnlyShortens) {
  struct {
    int64_t length;
    int result;
    size_t sizeAfter;
  } cases[] = {{10, 0, 10}, {0, 0, 0}, {100, -1, 100}, {150, -1, 100}, {-1, -1, 100}};
  for (const auto& c : cases) {
    WriteFileBytes(dir_ / "CUT.GIF", std::string(100, 'c'));
    ResetProgramState();
    EXPECT_EQ(TruncateFile("CUT.GIF", c.length), c.result) << c.length;
    EXPECT_EQ(ReadFileBytes(dir_ / "CUT.GIF"), std::string(c.sizeAfter, 'c')) << c.length;
  }
  EXPECT_EQ(TruncateFile("NONE.GIF", 0), -1);
  EXPECT_FALSE(PathExists(dir_ / "NONE.GIF")) << "a cut never creates a file";
}

}  // namespace
