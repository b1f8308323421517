// Vexlo's command line: tokens, options and the run's exits before the test step.
#include <gtest/gtest.h>

#include "harness.h"
#include "run.h"

namespace {

// Checks Vexlo's command line from the splitting of one token up to whole runs that stop early.
// Tables of cases feed the parameterised tests, while padding and run values have plain ones.
// Parsing leaves its result in the global runOptions, so that state is reset before each parse.
// The early exits run RunVexlo in-process in an empty scratch folder and compare the exit code and
// the top rows of the transcript.
struct TokenCase {
  const char* line;
  std::vector<std::string> tokens;
};

class NextTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTest, SplitsAtBlanksAndSlashes) {
  // NextToken takes its token off the front of this copy, so the loop ends only if every call
  // shortens the line.
  Text line = GetParam().line;
  std::vector<std::string> tokens;
  while (!line.empty()) tokens.push_back(NextToken(line));
  EXPECT_EQ(tokens, GetParam().tokens);
}

// A slash starts a new token even inside a word, so "//X" gives "/" and "/X". Three blanks give
// one empty token, because the line is not yet empty when the loop starts. A tab is no separator.
INSTANTIATE_TEST_SUITE_P(
    Lines, NextTokenTest,
    testing::Values(TokenCase{"PIC.GIF /F:AD.TXT", {"PIC.GIF", "/F:AD.TXT"}},
                    TokenCase{"/L/CRC", {"/L", "/CRC"}},
                    TokenCase{"  PIC.GIF/CRC  ", {"PIC.GIF", "/CRC"}},
                    TokenCase{"A/B.GIF", {"A", "/B.GIF"}},
                    TokenCase{"/", {"/"}},
                    TokenCase{"//X", {"/", "/X"}},
                    TokenCase{"   ", {""}},
                    TokenCase{"\tA", {"\tA"}}));

struct OptionCase {
  const char* tail;
  RunOptions expected;
};

class ParseCommandLineTest : public testing::TestWithParam<OptionCase> {};

TEST_P(ParseCommandLineTest, RecordsOptions) {
  ResetVexloRun();
  ParseCommandLine(GetParam().tail);
  const RunOptions& want = GetParam().expected;
  EXPECT_EQ(runOptions.gifName, want.gifName);
  EXPECT_EQ(runOptions.adFileName, want.adFileName);
  EXPECT_EQ(runOptions.extractFileName, want.extractFileName);
  EXPECT_EQ(runOptions.logFileName, want.logFileName);
  EXPECT_EQ(runOptions.showCrc, want.showCrc);
}

// The last file name wins. /L without a name falls back to VEXLO.LOG, while /F: and /X: without
// one leave their fields empty. Unknown options such as /CRCX are passed over, not taken as /CRC
// or as a name.
INSTANTIATE_TEST_SUITE_P(
    Tails, ParseCommandLineTest,
    testing::Values(
        OptionCase{"A.GIF B.GIF", {"B.GIF", "", "", "", false}},
        OptionCase{"/CRC B.GIF A.GIF", {"A.GIF", "", "", "", true}},
        OptionCase{"PIC.GIF/CRC", {"PIC.GIF", "", "", "", true}},
        OptionCase{"PIC.GIF /F: /X:", {"PIC.GIF", "", "", "", false}},
        OptionCase{"/F:AD.TXT /X:OUT.TXT P.GIF", {"P.GIF", "AD.TXT", "OUT.TXT", "", false}},
        OptionCase{"/L", {"", "", "", "VEXLO.LOG", false}},
        OptionCase{"/L:", {"", "", "", "VEXLO.LOG", false}},
        OptionCase{"/L:X.LOG", {"", "", "", "X.LOG", false}},
        OptionCase{"/CRCX /F /X / /Q /LOG P.GIF", {"P.GIF", "", "", "", false}},
        OptionCase{"/X:C:\\OUT\\EXT.TXT", {"", "", "C:\\OUT\\EXT.TXT", "", false}}));

// The width is a minimum: seven characters get six blanks to reach 13, but fourteen stay uncut.
TEST(PadRightTest, PadsShortTextsOnly) {
  EXPECT_EQ(PadRight("PIC.GIF", 13), "PIC.GIF      ");
  EXPECT_EQ(PadRight("LONGERNAME.GIF", 13), "LONGERNAME.GIF");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("ABC", -1), "ABC");
}

TEST(RunValuesTest, VersionAndBoardName) {
  SetRunValues("");
  EXPECT_EQ(versionText, "1.2");
  EXPECT_EQ(lineEnd, "\r\n");
  EXPECT_EQ(boardName, defaultBoardName);
  SetRunValues("The Picture Palace");
  EXPECT_EQ(boardName, "The Picture Palace");
}

// Runs that end before the test step, in-process.
struct EarlyExitCase {
  const char* tail;
  const char* keys;
  int exitCode;
  std::vector<std::string> rows;  // transcript rows from row 1
};

class EarlyExitTest : public testing::TestWithParam<EarlyExitCase> {};

TEST_P(EarlyExitTest, ShowsMessagesAndExitCode) {
  ScratchDir dir;
  WorkingDir here(dir.path());
  ResetVexloRun();
  RunResult result = RunInProcess(RunVexlo, GetParam().tail, GetParam().keys);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  std::vector<std::string> rows = result.Rows();
  // An assertion, since the row checks below index up to this size.
  ASSERT_GE(rows.size(), GetParam().rows.size()) << result.transcript;
  // rfind from position 0 tests only the start of the title row, so the table leaves row 1 empty.
  EXPECT_EQ(rows[0].rfind("Vexlo 1.2 \u25A0 ", 0), 0u) << rows[0];
  for (size_t i = 1; i < GetParam().rows.size(); ++i)
    EXPECT_EQ(rows[i], GetParam().rows[i]) << "row " << i + 1;
}

const std::vector<std::string> usageRows = {
    "Usage: Vexlo filename.gif [option1 option2] etc..",
    "  /F:filename   -  Name of BBS Ad file to use",
    "  /L:filename   -  Keep a log of GIFs branded",
    "  /X:filename   -  Extract text comments to 'filename'",
    "  /CRC          -  Show 32-bit CRC for GIF file"};

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Names are shown in upper case. Exit code 255 goes with the usage text, 1 with a file not found.
INSTANTIATE_TEST_SUITE_P(
    Tails, EarlyExitTest,
    testing::Values(
        EarlyExitCase{"", "", 255, Join({"", "", "", "Error: Missing arguments!", ""}, usageRows)},
        EarlyExitCase{"    ", "", 255, Join({"", "", "", "Error: Missing arguments!", ""}, usageRows)},
        EarlyExitCase{"nothere.gif", "", 1, {"", "", "NOTHERE.GIF File Not Found!"}},
        EarlyExitCase{"/l", "", 1, {"", "", " File Not Found!"}},
        EarlyExitCase{"/crc nothere.gif", "", 1, {"", "", "NOTHERE.GIF File Not Found!"}},
        // The key pause's prompt is blanked again, then the usage follows.
        EarlyExitCase{"/crc", "x", 255,
                      Join({"", "", "Error: Invalid Filename!", ""}, usageRows)}));

}  // namespace
