// The built programs in headless mode: keys from standard input as a raw DOS
// key stream, the screen transcript on standard output at the end, and the
// exit code, including the failure at the end of input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string vexloBanner = "Vexlo 1.2 \u25A0 ";
// clang-format off
const std::vector<std::string> usageRows = {
    "Usage: Vexlo filename.gif [option1 option2] etc..",
    "  /F:filename   -  Name of BBS Ad file to use",
    "  /L:filename   -  Keep a log of GIFs branded",
    "  /X:filename   -  Extract text comments to 'filename'",
    "  /CRC          -  Show 32-bit CRC for GIF file",
    "  /V            -  Verify that every image decodes whole",
    "  /D:filename   -  Refuse GIFs the board has already",
};
// clang-format on

std::vector<std::string> Concat(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// The transcript form: every row ended by a line feed, none with trailing
// blanks, no empty rows at the end.
void ExpectTranscriptForm(const RunResult& run) {
  ASSERT_FALSE(run.transcript.empty());
  EXPECT_EQ(run.transcript.back(), '\n');
  std::vector<std::string> rows = run.Rows();
  EXPECT_FALSE(rows.back().empty());
  for (const std::string& row : rows) EXPECT_TRUE(row.empty() || row.back() != ' ') << '"' << row << '"';
}

struct VexloCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int exitCode;
  std::vector<std::string> rowsAfterBanner;  // rows 2 to the end
};

TEST(HeadlessVexlo, EndsEachEarlyExitWithItsScreenAndCode) {
  // clang-format off
  const VexloCase cases[] = {
      {"no arguments", {}, "", 255, Concat({"", "", "Error: Missing arguments!", ""}, usageRows)},
      {"a missing picture", {"nothere.gif"}, "", 1, {"", "NOTHERE.GIF File Not Found!"}},
      // The key pause: its prompt is blanked over after the key, and the
      // usage follows on the row after it.
      {"/crc alone, with a key", {"/crc"}, "x", 255, Concat({"", "Error: Invalid Filename!", ""}, usageRows)},
      {"/crc alone, an extended key", {"/crc"}, std::string("\0H", 2), 255,
       Concat({"", "Error: Invalid Filename!", ""}, usageRows)},
  };
  // clang-format on
  for (const VexloCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult run = RunChild(VEXLO_PATH, c.args, c.input, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::vector<std::string> rows = run.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind(vexloBanner, 0), 0u) << rows[0];
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()), c.rowsAfterBanner);
    ExpectTranscriptForm(run);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "an early exit leaves the folder as it was";
  }
}

TEST(HeadlessVexlo, EndOfInputAtTheKeyPauseIsTheFailurePath) {
  ScratchDir dir;
  RunResult run = RunChild(VEXLO_PATH, {"/crc"}, "", dir.path());
  EXPECT_EQ(run.exitCode, 57);
  std::vector<std::string> rows = run.Rows();
  ASSERT_EQ(rows.size(), 6u) << run.transcript;
  EXPECT_EQ(rows[2], "Error: Invalid Filename!");
  EXPECT_EQ(rows[3], "Press any key to continue");
  EXPECT_EQ(rows[4], "The keys ran out: standard input ended before the run was finished.");
  EXPECT_EQ(rows[5], "Error 57 at pgm-ctr: 230");
  ExpectTranscriptForm(run);
}

// Input that ends while a program still needs a key says so in words before
// the Error line; each of the two places in the key stream names its own
// number; the exit code stays 57 and the file the run was working on stays
// as it was. (Pradel's cases are in its questionnaire tests.)
TEST(Headless, TheKeysRunningOutSaysSo) {
  const std::string picture =
      GifHeader("GIF87a", 2, 2, ScreenFlags(true, 1)) + ColourTable(1) + TinyImage(2, 2) + GifTrailer();
  const std::string log = std::string(60, 'A') + "0000ABCD\r\n";
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string file;
    std::string bytes;
    std::string input;
    int location;
  };
  const Case cases[] = {
      {"Vexlo at the description", VEXLO_PATH, {"pic.gif"}, "PIC.GIF", picture, "", 230},
      {"Vexlo inside an extended key", VEXLO_PATH, {"pic.gif"}, "PIC.GIF", picture, std::string(1, '\0'), 231},
      {"Vexlo at the password", VEXLO_PATH, {"pic.gif"}, "PIC.GIF", picture, "Hello\x1b", 230},
      {"Sylvane at its question", SYLVANE_PATH, {"norvath.log"}, "NORVATH.LOG", log, "", 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / c.file, c.bytes);
    RunResult run = RunChild(c.path, c.args, c.input, dir.path());
    EXPECT_EQ(run.exitCode, 57) << run.transcript;
    std::vector<std::string> rows = TranscriptRows(run);
    ASSERT_GE(rows.size(), 2u) << run.transcript;
    EXPECT_EQ(rows[rows.size() - 2], "The keys ran out: standard input ended before the run was finished.");
    EXPECT_EQ(rows.back(), "Error 57 at pgm-ctr: " + std::to_string(c.location));
    EXPECT_EQ(ReadFileBytes(dir / c.file), c.bytes);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{c.file});
  }
}

// Pradel asks one question per row; with 30 nodes the screen scrolls, and the
// rows that left the top come first in the transcript.
std::string PradelAnswers(const std::string& enter) {
  std::string keys = enter + "y" + enter;       // questions 1 and 2 (yes: /E)
  for (int i = 3; i <= 10; ++i) keys += enter;  // questions 3 to 10 left empty
  keys += "30" + enter;                         // 30 nodes
  for (int i = 1; i <= 30; ++i) keys += enter;  // their description files
  return keys + enter;                          // the configuration file's name
}

TEST(HeadlessPradel, EveryFormOfLineEndIsOneEnterAndScrolledRowsComeFirst) {
  std::string expectedFile = "/E/M:0X0X0/R:1/T:1\r\n";
  for (int i = 1; i <= 30; ++i) expectedFile += "\r\n";
  std::string firstTranscript;
  for (const std::string enter : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(enter));
    ScratchDir dir;
    RunResult run = RunChild(PRADEL_PATH, {}, PradelAnswers(enter), dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
    EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), expectedFile);
    ExpectTranscriptForm(run);

    // Banner, two empty rows, 11 questions, 30 node questions, the last
    // question and the closing message: more than a screen.
    std::vector<std::string> rows = run.Rows();
    ASSERT_EQ(rows.size(), 3u + 11 + 30 + 1 + 1) << run.transcript;
    EXPECT_EQ(rows[0].rfind("Pradel 2.0 of Mar-10-93; ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[3].rfind("         Make all GIF uploads private?", 0), 0u) << rows[3];
    for (int node = 1; node <= 30; ++node) {
      std::string prompt = "Loc and name of desc file for node " + std::to_string(node) + " ?";
      EXPECT_EQ(rows[13 + node].rfind(prompt, 0), 0u) << rows[13 + node];
    }
    EXPECT_EQ(rows.back(), "Writing Configuration file....");
    if (firstTranscript.empty()) firstTranscript = run.transcript;
    EXPECT_EQ(run.transcript, firstTranscript);
  }
}

}  // namespace
