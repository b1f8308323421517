// Vexlo's command line: tokens, options and the run's exits before the test step.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "in_process_run.h"
#include "run.h"
#include "text.h"
#include "vexlo_run.h"

namespace {

struct TokenCase {
  const char* word;
  std::vector<std::string> tokens;
};

class NextTokenTest : public testing::TestWithParam<TokenCase> {};

// Within one word of the command line: a "/" starts a token, a blank never does.
TEST_P(NextTokenTest, SplitsAWordAtSlashesOnly) {
  Text word = GetParam().word;
  std::vector<std::string> tokens;
  while (!word.empty()) tokens.push_back(NextToken(word));
  EXPECT_EQ(tokens, GetParam().tokens);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, NextTokenTest,
    testing::Values(TokenCase{"PIC.GIF/F:AD.TXT", {"PIC.GIF", "/F:AD.TXT"}},
                    TokenCase{"/L/CRC", {"/L", "/CRC"}},
                    TokenCase{"MY PIC.GIF/CRC", {"MY PIC.GIF", "/CRC"}},
                    TokenCase{"A/B.GIF", {"A", "/B.GIF"}},
                    TokenCase{"/", {"/"}},
                    TokenCase{"//X", {"/", "/X"}},
                    TokenCase{"   ", {"   "}},
                    TokenCase{"\tA", {"\tA"}}));
// clang-format on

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
  EXPECT_EQ(runOptions.indexFileName, want.indexFileName);
  EXPECT_EQ(runOptions.indexGiven, want.indexGiven);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ParseCommandLineTest,
    testing::Values(OptionCase{"A.GIF B.GIF", {"B.GIF", "", "", "", false}},
                    OptionCase{"/CRC B.GIF A.GIF", {"A.GIF", "", "", "", true}},
                    OptionCase{"PIC.GIF/CRC", {"PIC.GIF", "", "", "", true}},
                    OptionCase{"PIC.GIF /F: /X:", {"PIC.GIF", "", "", "", false}},
                    OptionCase{"/F:AD.TXT /X:OUT.TXT P.GIF", {"P.GIF", "AD.TXT", "OUT.TXT", "", false}},
                    OptionCase{"/L", {"", "", "", "VEXLO.LOG", false}},
                    OptionCase{"/L:", {"", "", "", "VEXLO.LOG", false}},
                    OptionCase{"/L:X.LOG", {"", "", "", "X.LOG", false}},
                    OptionCase{"/CRCX /F /X / /Q /LOG P.GIF", {"P.GIF", "", "", "", false}},
                    OptionCase{"/X:C:\\OUT\\EXT.TXT", {"", "", "C:\\OUT\\EXT.TXT", "", false}},
                    // /D with a name, and bare (a usage error the run reports)
                    OptionCase{"/D:BOARD.LOG P.GIF", {"P.GIF", "", "", "", false, false, "BOARD.LOG", true}},
                    OptionCase{"P.GIF/D:X.TRE/CRC", {"P.GIF", "", "", "", true, false, "X.TRE", true}},
                    OptionCase{"/D P.GIF", {"P.GIF", "", "", "", false, false, "", true}},
                    OptionCase{"/D:", {"", "", "", "", false, false, "", true}},
                    OptionCase{"/DX P.GIF", {"P.GIF", "", "", "", false}}));

// Command lines as the shell hands them over, word by word, in a folder
// that holds MY PIC.GIF, PIC.GIF, A.GIF, B.GIF, the folder UPLOADS with
// PIC.GIF in it (and the folders V, CRC and L/CRC, named as options, with
// V/PIC.GIF, CRC/PIC.GIF and the file L/CRC/L), and the empty folder NOTES. "@" stands for that folder's
// absolute path (upper-cased where it is expected back).
struct WordsCase {
  const char* name;
  std::vector<std::string> words;
  RunOptions expected;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class CommandWordsTest : public testing::TestWithParam<WordsCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"MY PIC.GIF", "PIC.GIF", "A.GIF", "B.GIF"}) WriteFileBytes(dir_ / name, "GIF89a");
    std::filesystem::create_directory(dir_ / "UPLOADS");
    std::filesystem::create_directory(dir_ / "NOTES");
    WriteFileBytes(dir_ / "UPLOADS/PIC.GIF", "GIF89a");
    // Folders whose names read as options.
    for (const char* folder : {"UPLOADS/V", "UPLOADS/CRC", "UPLOADS/L", "UPLOADS/L/CRC"}) {
      std::filesystem::create_directory(dir_ / folder);
    }
    WriteFileBytes(dir_ / "UPLOADS/V/PIC.GIF", "GIF89a");
    WriteFileBytes(dir_ / "UPLOADS/CRC/PIC.GIF", "GIF89a");
    WriteFileBytes(dir_ / "UPLOADS/L/CRC/L", "");
  }
  std::string At(std::string text, bool upper) const {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
      text.replace(at, 1, upper ? UpperCase(dir_.path()) : dir_.path());
    }
    return text;
  }
  ScratchDir dir_;
  WorkingDir into_{dir_.path()};
};

TEST_P(CommandWordsTest, ReadsNamesAndOptions) {
  const WordsCase& c = GetParam();
  std::vector<Text> words;
  for (const std::string& word : c.words) words.push_back(At(word, false));
  ResetVexloRun();
  ParseCommandWords(words);
  EXPECT_EQ(runOptions.gifName, At(c.expected.gifName, true));
  EXPECT_EQ(runOptions.adFileName, At(c.expected.adFileName, true));
  EXPECT_EQ(runOptions.extractFileName, At(c.expected.extractFileName, true));
  EXPECT_EQ(runOptions.logFileName, At(c.expected.logFileName, true));
  EXPECT_EQ(runOptions.showCrc, c.expected.showCrc);
  EXPECT_EQ(runOptions.verifyData, c.expected.verifyData);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandWordsTest,
    testing::Values(
        // A word is never split at blanks.
        WordsCase{"NameWithBlank", {"MY PIC.GIF"}, {"MY PIC.GIF", "", "", "", false}},
        WordsCase{"NameWithBlankLowerCase", {"my pic.gif", "/crc"}, {"MY PIC.GIF", "", "", "", true}},
        WordsCase{"MissingNameWithBlank", {"no such.gif"}, {"NO SUCH.GIF", "", "", "", false}},
        WordsCase{"BlanksAroundAWordAreDropped", {"  pic.gif  ", "   "}, {"PIC.GIF", "", "", "", false}},
        // A word whose DOS reading would ignore a piece is a Linux path, whole.
        WordsCase{"RelativePath", {"uploads/pic.gif"}, {"UPLOADS/PIC.GIF", "", "", "", false}},
        WordsCase{"DotPath", {"./pic.gif"}, {"./PIC.GIF", "", "", "", false}},
        WordsCase{"AbsolutePath", {"@/uploads/pic.gif"}, {"@/UPLOADS/PIC.GIF", "", "", "", false}},
        WordsCase{"NewNameInAnExistingFolder", {"uploads/new.gif"}, {"UPLOADS/NEW.GIF", "", "", "", false}},
        WordsCase{"NameInAMissingFolder", {"nofolder/pic.gif"}, {"NOFOLDER/PIC.GIF", "", "", "", false}},
        WordsCase{
            "AbsoluteNameInAMissingFolder", {"@/nofolder/pic.gif", "/crc"}, {"@/NOFOLDER/PIC.GIF", "", "", "", true}},
        // Options after a path in its word are part of the path.
        WordsCase{"PathThenOption", {"uploads/pic.gif/crc"}, {"UPLOADS/PIC.GIF/CRC", "", "", "", false}},
        WordsCase{"IgnoredPieceAfterAName", {"pic.gif/log"}, {"PIC.GIF/LOG", "", "", "", false}},
        // A word that names an existing file as a whole is that name, even
        // where pieces of it read as options; a new name in such folders is a
        // path because its last piece would be ignored.
        WordsCase{"FolderNamedV", {"uploads/v/pic.gif"}, {"UPLOADS/V/PIC.GIF", "", "", "", false}},
        WordsCase{"FolderNamedCrc", {"uploads/crc/pic.gif"}, {"UPLOADS/CRC/PIC.GIF", "", "", "", false}},
        WordsCase{"FoldersNamedAsOptionsOnly", {"uploads/l/crc"}, {"UPLOADS/L/CRC", "", "", "", false}},
        WordsCase{
            "NewNameInFoldersNamedAsOptions", {"uploads/l/crc/new.gif"}, {"UPLOADS/L/CRC/NEW.GIF", "", "", "", false}},
        WordsCase{"ExistingLogNamedL", {"/L:uploads/l/crc/l"}, {"", "", "", "UPLOADS/L/CRC/L", false}},
        // Values of the options.
        WordsCase{"ExtractFileAbsolute",
                  {"uploads/pic.gif", "/X:@/notes/x.txt"},
                  {"UPLOADS/PIC.GIF", "", "@/NOTES/X.TXT", "", false}},
        WordsCase{"ExtractFileRelative", {"pic.gif", "/x:notes/x.txt"}, {"PIC.GIF", "", "NOTES/X.TXT", "", false}},
        WordsCase{"ExtractFileThenOption", {"/x:notes/x.txt/crc"}, {"", "", "NOTES/X.TXT/CRC", "", false}},
        WordsCase{"ExtractFileInAMissingFolder", {"/x:notes/sub/x.txt"}, {"", "", "NOTES/SUB/X.TXT", "", false}},
        WordsCase{
            "LogInAMissingFolder", {"/L:@/var/log/bbs/vexlo.log"}, {"", "", "", "@/VAR/LOG/BBS/VEXLO.LOG", false}},
        WordsCase{"LogAndAdFilesAbsolute",
                  {"/L:@/notes/v.log", "/f:@/notes/ad.txt"},
                  {"", "@/NOTES/AD.TXT", "", "@/NOTES/V.LOG", false}},
        // Words whose DOS reading ignores nothing keep it.
        WordsCase{"NameThenOptionInOneWord", {"pic.gif/crc"}, {"PIC.GIF", "", "", "", true}},
        WordsCase{"TwoOptionsInOneWord", {"/L/CRC"}, {"", "", "", "VEXLO.LOG", true}},
        WordsCase{"NewNameThenOptions", {"new.gif/l/crc"}, {"NEW.GIF", "", "", "VEXLO.LOG", true}},
        WordsCase{"LastNameWins", {"a.gif", "b.gif"}, {"B.GIF", "", "", "", false}},
        WordsCase{"OptionFirstLastNameWins", {"/crc", "b.gif", "a.gif"}, {"A.GIF", "", "", "", true}},
        WordsCase{
            "ValueThenOptionsInOneWord", {"pic.gif/x:out.txt/crc/l"}, {"PIC.GIF", "", "OUT.TXT", "VEXLO.LOG", true}},
        WordsCase{"EmptyValueThenOption", {"/x:/crc"}, {"", "", "", "", true}},
        WordsCase{"MissingNameThenOption", {"nothere.gif/crc"}, {"NOTHERE.GIF", "", "", "", true}},
        WordsCase{
            "UnknownOptionsAndALoneSlash", {"/crcx", "/q", "/", "/log", "pic.gif"}, {"PIC.GIF", "", "", "", false}},
        WordsCase{"BackslashesStayInTheValue", {"/X:C:\\OUT\\EXT.TXT"}, {"", "", "C:\\OUT\\EXT.TXT", "", false}},
        WordsCase{"BackslashLogInAMissingFolder",
                  {"/l:\\var\\log\\bbs\\vexlo.log"},
                  {"", "", "", "\\VAR\\LOG\\BBS\\VEXLO.LOG", false}},
        // /V, in any case, alone or among other options.
        WordsCase{"VerifyAlone", {"pic.gif", "/v"}, {"PIC.GIF", "", "", "", false, true}},
        WordsCase{"VerifyInOneWord", {"pic.gif/V/crc"}, {"PIC.GIF", "", "", "", true, true}},
        WordsCase{"VerifyIsExactlyV", {"pic.gif", "/vv", "/ver"}, {"PIC.GIF", "", "", "", false, false}}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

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
  ASSERT_GE(rows.size(), GetParam().rows.size()) << result.transcript;
  EXPECT_EQ(rows[0].rfind("Vexlo 1.2 \u25A0 ", 0), 0u) << rows[0];
  for (size_t i = 1; i < GetParam().rows.size(); ++i) EXPECT_EQ(rows[i], GetParam().rows[i]) << "row " << i + 1;
}

// clang-format off
const std::vector<std::string> usageRows = {
    "Usage: Vexlo filename.gif [option1 option2] etc..",
    "  /F:filename   -  Name of BBS Ad file to use",
    "  /L:filename   -  Keep a log of GIFs branded",
    "  /X:filename   -  Extract text comments to 'filename'",
    "  /CRC          -  Show 32-bit CRC for GIF file",
    "  /V            -  Verify that every image decodes whole",
    "  /D:filename   -  Refuse GIFs the board has already"};
// clang-format on

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

INSTANTIATE_TEST_SUITE_P(
    Tails, EarlyExitTest,
    testing::Values(EarlyExitCase{"", "", 255, Join({"", "", "", "Error: Missing arguments!", ""}, usageRows)},
                    EarlyExitCase{"    ", "", 255, Join({"", "", "", "Error: Missing arguments!", ""}, usageRows)},
                    EarlyExitCase{"nothere.gif", "", 1, {"", "", "NOTHERE.GIF File Not Found!"}},
                    EarlyExitCase{"/l", "", 1, {"", "", " File Not Found!"}},
                    EarlyExitCase{"/crc nothere.gif", "", 1, {"", "", "NOTHERE.GIF File Not Found!"}},
                    // The key pause's prompt is blanked again, then the usage follows.
                    EarlyExitCase{"/crc", "x", 255, Join({"", "", "Error: Invalid Filename!", ""}, usageRows)},
                    // /D without a name is a usage error, before the picture is looked for; with
                    // /CRC it is not read at all.
                    EarlyExitCase{"nothere.gif /d", "", 255,
                                  Join({"", "", "", "Error: Missing index name after /D!", ""}, usageRows)},
                    EarlyExitCase{"/d: nothere.gif", "", 255,
                                  Join({"", "", "", "Error: Missing index name after /D!", ""}, usageRows)},
                    EarlyExitCase{"/crc /d nothere.gif", "", 1, {"", "", "NOTHERE.GIF File Not Found!"}}));

}  // namespace
