// Pradel run as a program: key scripts on standard input, the screen
// transcript on standard output, the configuration file on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "harness.h"

namespace {

// The prompts are compared as whole rows, so the blanks in front, which line the questions up,
// count too. The blank at the end parts the prompt from its answer; RowOf drops it when the answer
// is empty.
const std::string q1 = "         Make all GIF uploads private? ";
const std::string q2 = "                   Erase Invalid GIFs? ";
const std::string q3 = "                   Keep a log of GIFs? ";
// Asked only after a yes to q3, so a case that answers anything else there must leave this row out
// of its list.
const std::string q3a = "                   Enter Log Filename: ";
const std::string q4 = "        Minimum Horizontal Resolution? ";
const std::string q5 = "          Minimum Vertical Resolution? ";
const std::string q6 = "             Minimum Number of Colors? ";
const std::string q7 = "               Position of Resolution? ";
const std::string q8 = "            Type of Resolution to use? ";
const std::string q9 = "          Convert Descr. to UpperCase? ";
const std::string q10 = "                     Skip GIF testing? ";
const std::string q11 = "                      Number of nodes? ";
const std::string q12 = "                  Name of Config File: ";
// Just the start of the banner row is compared; what follows it on that row is left open.
const std::string bannerStart = "Pradel 2.0 of Mar-10-93; ";
const std::string writing = "Writing Configuration file....";

namespace fs = std::filesystem;

// A configuration that an earlier run left.
const std::string oldConfig = "/OLD\r\nNODE\r\n";

// Enter on questions 1 to 11 (no nodes), then the name typed at the last;
// an empty name is Enter there too (the default NORVATH.CFG).
std::string KeysNamingTheFile(const std::string& name) { return std::string(11, '\r') + name + "\r"; }

// The number is not padded, so the prompt for node 10 is one character longer than that for node 9
// and its answer starts one column further right.
std::string Node(int n) { return "Loc and name of desc file for node " + std::to_string(n) + " ? "; }

// A question's row as the transcript keeps it: prompt and answer, trailing
// blanks dropped.
using Asked = std::pair<std::string, std::string>;

std::string RowOf(const Asked& asked) {
  std::string row = asked.first + asked.second;
  // With no answer, "Keep a log of GIFs? " ends at its question mark. An answer of one blank gives
  // the same row, as in the case that types a blank at q3. On a row of blanks alone the search
  // returns npos, and npos + 1 wraps to 0, so the whole row is erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Rows 2 and 3 are empty, the questions follow from row 4, the writing
// message closes the run.
std::vector<std::string> ExpectedRows(const std::vector<Asked>& questions) {
  // ExpectQuestions has taken the banner off before it compares, so these two stand for rows 2 and
  // 3 of the screen.
  std::vector<std::string> rows{"", ""};
  for (const Asked& asked : questions) rows.push_back(RowOf(asked));
  rows.push_back(writing);
  return rows;
}

// The run's folder is the scratch folder, so a file name typed without a path lands where the test
// looks for it.
RunResult RunPradelWith(const std::string& keys, const ScratchDir& dir, const std::vector<std::string>& args = {}) {
  return RunChild(PRADEL_PATH, args, keys, dir.path());
}

// Checks the banner by its start, removes it and compares all the other rows at once, so that a
// question missing, added or asked out of order fails the case. The check for an empty list must
// come first, as front() and begin() need a row.
void ExpectQuestions(const RunResult& run, const std::vector<Asked>& questions) {
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().rfind(bannerStart, 0), 0u) << rows.front();
  rows.erase(rows.begin());
  EXPECT_EQ(rows, ExpectedRows(questions));
}

// One full run: the keys typed, the rows they must give and the file they must leave. An answer in
// the list is the field's text at Enter, so a default that was accepted stands there although no
// key typed it, such as GIFLOG or NORVATH.CFG. The file name is the one found on disk, in capitals
// even where the row shows my.cfg.
struct PradelCase {
  const char* what;
  std::string keys;
  std::vector<Asked> questions;
  std::string fileName;
  std::string fileBytes;
};

// GoogleTest finds this by the argument's type and names the case by its words; without it, the
// parameter would be printed as raw bytes.
void PrintTo(const PradelCase& c, std::ostream* os) { *os << c.what; }

// Enter on questions 7 to 12 (no nodes, the default file name).
const std::string restDefault = "\r\r\r\r\r\r";
// The rows that the six Enters of restDefault give; change the two together. Objects at namespace
// scope are built in the order they are defined in a file, so the prompts must stay above this
// list and this list above the table that copies it.
const std::vector<Asked> restDefaultRows = {{q7, ""}, {q8, ""}, {q9, ""}, {q10, ""}, {q11, ""}, {q12, "NORVATH.CFG"}};

// The front list is taken by value, so the caller's own list, such as restDefaultRows, is never
// changed.
std::vector<Asked> Join(std::vector<Asked> head, const std::vector<Asked>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The node questions come between 11 and 12. The count is given as typed, not as read: "-3" and
// "ABC" appear in the row of question 11 although no node question follows them.
std::vector<Asked> DefaultsWithNodes(const std::string& nodes, const std::vector<Asked>& nodeRows) {
  std::vector<Asked> rows = {{q1, ""}, {q2, ""}, {q3, ""}, {q4, ""},  {q5, ""},    {q6, ""},
                             {q7, ""}, {q8, ""}, {q9, ""}, {q10, ""}, {q11, nodes}};
  rows = Join(rows, nodeRows);
  rows.push_back({q12, "NORVATH.CFG"});
  return rows;
}

// A node left without a description file still takes a line of its own in the configuration, so
// the tenth node's LAST comes after nine of these.
std::string EmptyLines(int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) lines += "\r\n";
  return lines;
}

// As many as GIFLOG has letters, to clear the default log name; the file then holds "/L:" with
// nothing after it. The round brackets matter: with braces this would be a string of two
// characters, the first with the code 6.
const std::string backspaces6(6, '\b');
// As many as NORVATH.CFG has characters. The row then shows an empty answer, yet the file is still
// written under the default name.
const std::string backspaces11(11, '\b');

// The table's less obvious answers: 0640 is written as 640, 12ab as 12, -5 as 5, 1E3 as 1000 and
// 2.5 as 3. Letters give 0, while Enter alone at questions 7 and 8 gives 1. An "/I" at the end of
// the log name drops questions 7 to 9 from the screen and /R and /T from the file.
class PradelRun : public testing::TestWithParam<PradelCase> {};

// clang-format off
const PradelCase pradelRuns[] = {
    {"Enter on every question", std::string(12, '\r'), DefaultsWithNodes("", {}), "NORVATH.CFG",
     "/M:0X0X0/R:1/T:1\r\n"},
    {"yes answers and the default log name", "y\rY\ry\r\r640\r480\r256\r2\r1\ry\rn\r\r\r",
     {{q1, "y"}, {q2, "Y"}, {q3, "y"}, {q3a, "GIFLOG"}, {q4, "640"}, {q5, "480"}, {q6, "256"}, {q7, "2"},
      {q8, "1"}, {q9, "y"}, {q10, "n"}, {q11, ""}, {q12, "NORVATH.CFG"}},
     "NORVATH.CFG", "/A/E/L:GIFLOG/M:640X480X256/R:2/T:1/U\r\n"},
    {"/I in the log name skips questions 7 to 9", "\r\ry\rlog/i\r\r\r\r\r\r\r",
     {{q1, ""}, {q2, ""}, {q3, "y"}, {q3a, "log/i"}, {q4, ""}, {q5, ""}, {q6, ""}, {q10, ""}, {q11, ""},
      {q12, "NORVATH.CFG"}},
     "NORVATH.CFG", "/L:LOG/I/M:0X0X0\r\n"},
    {"/I and skip testing", "\r\ry\rX/I\r\r\r\ry\r\r\r",
     {{q1, ""}, {q2, ""}, {q3, "y"}, {q3a, "X/I"}, {q4, ""}, {q5, ""}, {q6, ""}, {q10, "y"}, {q11, ""},
      {q12, "NORVATH.CFG"}},
     "NORVATH.CFG", "/L:X/I/M:0X0X0/S\r\n"},
    {"a log name emptied in the editor", "\r\ry\r" + backspaces6 + "\r\r\r\r" + restDefault,
     Join({{q1, ""}, {q2, ""}, {q3, "y"}, {q3a, ""}, {q4, ""}, {q5, ""}, {q6, ""}}, restDefaultRows),
     "NORVATH.CFG", "/L:/M:0X0X0/R:1/T:1\r\n"},
    {"a lower-case log path", "\r\ry\rc:\\logs\\gif\r\r\r\r" + restDefault,
     Join({{q1, ""}, {q2, ""}, {q3, "y"}, {q3a, "c:\\logs\\gif"}, {q4, ""}, {q5, ""}, {q6, ""}}, restDefaultRows),
     "NORVATH.CFG", "/L:C:\\LOGS\\GIF/M:0X0X0/R:1/T:1\r\n"},
    {"other letters at the yes questions mean no", "N\rJ\r \r\r\r\r\r\rn\r\r\r\r",
     {{q1, "N"}, {q2, "J"}, {q3, ""}, {q4, ""}, {q5, ""}, {q6, ""}, {q7, ""}, {q8, ""}, {q9, "n"}, {q10, ""},
      {q11, ""}, {q12, "NORVATH.CFG"}},
     "NORVATH.CFG", "/M:0X0X0/R:1/T:1\r\n"},
    {"numeric answers 0640, 12AB, -5 and letters", "\r\r\r0640\r12ab\r-5\rA\rz\r\r\r\r\r",
     {{q1, ""}, {q2, ""}, {q3, ""}, {q4, "0640"}, {q5, "12ab"}, {q6, "-5"}, {q7, "A"}, {q8, "z"}, {q9, ""},
      {q10, ""}, {q11, ""}, {q12, "NORVATH.CFG"}},
     "NORVATH.CFG", "/M:640X12X5/R:0/T:0\r\n"},
    {"numeric answers ABC, an exponent and a fraction", "\r\r\rABC\r1E3\r2.5\r" + restDefault,
     Join({{q1, ""}, {q2, ""}, {q3, ""}, {q4, "ABC"}, {q5, "1E3"}, {q6, "2.5"}}, restDefaultRows), "NORVATH.CFG",
     "/M:0X1000X3/R:1/T:1\r\n"},
    {"no nodes for 0", std::string(10, '\r') + "0\r\r", DefaultsWithNodes("0", {}), "NORVATH.CFG",
     "/M:0X0X0/R:1/T:1\r\n"},
    {"no nodes for -3", std::string(10, '\r') + "-3\r\r", DefaultsWithNodes("-3", {}), "NORVATH.CFG",
     "/M:0X0X0/R:1/T:1\r\n"},
    {"no nodes for ABC", std::string(10, '\r') + "ABC\r\r", DefaultsWithNodes("ABC", {}), "NORVATH.CFG",
     "/M:0X0X0/R:1/T:1\r\n"},
    {"two nodes left empty", std::string(10, '\r') + "2\r\r\r\r",
     DefaultsWithNodes("2", {{Node(1), ""}, {Node(2), ""}}), "NORVATH.CFG", "/M:0X0X0/R:1/T:1\r\n\r\n\r\n"},
    {"two nodes with their files", std::string(10, '\r') + "2\rc:\\bbs\\desc1.txt\rD2\r\r",
     DefaultsWithNodes("2", {{Node(1), "c:\\bbs\\desc1.txt"}, {Node(2), "D2"}}), "NORVATH.CFG",
     "/M:0X0X0/R:1/T:1\r\nC:\\BBS\\DESC1.TXT\r\nD2\r\n"},
    {"ten nodes scroll the screen and move the tenth field",
     std::string(10, '\r') + "10\r" + std::string(9, '\r') + "last\r\r",
     DefaultsWithNodes("10", {{Node(1), ""}, {Node(2), ""}, {Node(3), ""}, {Node(4), ""}, {Node(5), ""},
                              {Node(6), ""}, {Node(7), ""}, {Node(8), ""}, {Node(9), ""}, {Node(10), "last"}}),
     "NORVATH.CFG", "/M:0X0X0/R:1/T:1\r\n" + EmptyLines(9) + "LAST\r\n"},
    {"a configuration name emptied in the editor", std::string(11, '\r') + backspaces11 + "\r",
     Join({{q1, ""}, {q2, ""}, {q3, ""}, {q4, ""}, {q5, ""}, {q6, ""}, {q7, ""}, {q8, ""}, {q9, ""}, {q10, ""},
           {q11, ""}},
          {{q12, ""}}),
     "NORVATH.CFG", "/M:0X0X0/R:1/T:1\r\n"},
    {"Esc keeps the configuration name", std::string(11, '\r') + "\x1b", DefaultsWithNodes("", {}), "NORVATH.CFG",
     "/M:0X0X0/R:1/T:1\r\n"},
    {"another configuration name", std::string(11, '\r') + "my.cfg\r",
     Join({{q1, ""}, {q2, ""}, {q3, ""}, {q4, ""}, {q5, ""}, {q6, ""}, {q7, ""}, {q8, ""}, {q9, ""}, {q10, ""},
           {q11, ""}},
          {{q12, "my.cfg"}}),
     "MY.CFG", "/M:0X0X0/R:1/T:1\r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Answers, PradelRun, testing::ValuesIn(pradelRuns));

TEST_P(PradelRun, AsksTheQuestionsAndWritesTheFile) {
  const PradelCase& c = GetParam();
  ScratchDir dir;
  RunResult run = RunPradelWith(c.keys, dir);
  EXPECT_EQ(run.exitCode, 0) << run.transcript << run.errors;
  ExpectQuestions(run, c.questions);
  // The listing must match exactly, so a temporary file left behind or a name in small letters
  // fails here.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{c.fileName}) << "only the configuration file";
  EXPECT_EQ(ReadFileBytes(dir / c.fileName), c.fileBytes);
}

TEST(Pradel, IgnoresItsCommandLine) {
  ScratchDir dir;
  // Both arguments look like a configuration's name, and the last question is answered with Enter
  // alone; only the default name may appear in the folder.
  RunResult run = RunPradelWith(std::string(12, '\r'), dir, {"/X:OTHER.CFG", "my.cfg"});
  EXPECT_EQ(run.exitCode, 0) << run.transcript << run.errors;
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/M:0X0X0/R:1/T:1\r\n");
}

TEST(Pradel, SecondRunLeavesOnlyItsOwnContent) {
  ScratchDir dir;
  // Ten Enters, two nodes with their files, then Enter for the name: a file of 28 bytes. The
  // second run writes 20, so without a full replacement the last 8 bytes of the first would still
  // be there.
  RunResult first = RunPradelWith(std::string(10, '\r') + "2\rONE\rTWO\r\r", dir);
  ASSERT_EQ(first.exitCode, 0) << first.transcript;
  // Stops the test unless the longer file is in place, as the second run would prove nothing
  // without it.
  ASSERT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/M:0X0X0/R:1/T:1\r\nONE\r\nTWO\r\n");
  RunResult second = RunPradelWith("y\r" + std::string(11, '\r'), dir);
  EXPECT_EQ(second.exitCode, 0) << second.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/A/M:0X0X0/R:1/T:1\r\n");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

// Runs that cannot finish: they end through the failure path with the error
// number as exit code, the sentence that says what is wrong on the row
// before it, and every file stays as it was. Each place that fails names its
// own number after "pgm-ctr:" (0: one the files layer names).
struct FailedRun {
  // The keys stop where the run is expected to fail: 99999 at question 11 is followed by no name,
  // because the run ends before it asks for one.
  const char* what;
  std::string keys;
  int exitCode;
  std::string lastRowBeforeError;
  int location;
};

void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.what; }

class PradelFailure : public testing::TestWithParam<FailedRun> {};

// Two cases share this sentence, so only the number tells them apart: 230 when the input ends
// between keys, 231 when it ends after the zero byte that opens an extended key.
const std::string keysRanOut = "The keys ran out: standard input ended before the run was finished.";

// Names are typed in small letters and reported in capitals, which is why "sub" meets the folder
// SUB that the test creates. The lone zero byte is built with a count, since a string made from
// the literal "\0" would be empty.
const FailedRun failedRuns[] = {
    {"a configuration name in a missing folder", KeysNamingTheFile("nodir\\x.cfg"), 76,
     "The folder NODIR does not exist.", 0},
    {"a folder as configuration name", KeysNamingTheFile("sub"), 75, "SUB is a folder, not a file.", 403},
    {"a wildcard configuration name", KeysNamingTheFile("*.cfg"), 64, "*.CFG is a wildcard pattern; name one file.",
     413},
    {"a node count beyond 32767", std::string(10, '\r') + "99999\r", 6,
     "The number of nodes must lie between -32768 and 32767.", 412},
    {"keys ending before the last question", std::string(11, '\r'), 57, keysRanOut, 230},
    {"keys ending in an extended key", std::string(11, '\r') + std::string(1, '\0'), 57, keysRanOut, 231},
};

INSTANTIATE_TEST_SUITE_P(Targets, PradelFailure, testing::ValuesIn(failedRuns));

TEST_P(PradelFailure, EndsWithTheErrorAndKeepsTheOldFile) {
  const FailedRun& c = GetParam();
  ScratchDir dir;
  // Made for every case, though only one names it, so the same folder listing holds for all of
  // them at the end.
  std::filesystem::create_directory(dir / "SUB");
  WriteFileBytes(dir / "NORVATH.CFG", oldConfig);
  RunResult run = RunPradelWith(c.keys, dir);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 2u) << run.transcript;
  EXPECT_EQ(rows[rows.size() - 2], c.lastRowBeforeError) << run.transcript;
  std::string errorRow = "Error " + std::to_string(c.exitCode) + " at pgm-ctr: ";
  // For 0 just the row's start is compared, up to the blank after "pgm-ctr:", and the number
  // printed there is left open.
  if (c.location == 0) {
    EXPECT_EQ(rows.back().rfind(errorRow, 0), 0u) << run.transcript;
  } else {
    EXPECT_EQ(rows.back(), errorRow + std::to_string(c.location));
  }
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), oldConfig);
  // The extra round brackets keep the macro from taking the comma between the two names as the end
  // of its argument.
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"NORVATH.CFG", "SUB"}));
  EXPECT_TRUE(FolderNames(dir / "SUB").empty());
}

// What lies under the configuration's name, or beside it, as the built
// program meets it: the run is in WORK, OUT is outside it. A link is followed
// and its target replaced in its own folder; what is no plain file, or has a
// second name, is refused before anything is written; a planted link at the
// temporary name is never written through.
const std::string newConfig = "/M:0X0X0/R:1/T:1\r\n";

// The arrange function builds the folders' contents before the run and check looks at the disk
// after it. Both are plain function pointers, so the lambdas in the table can capture nothing and
// get all they need from root. A run that writes has exit code 0, location 0 and an empty message
// together.
struct TargetCase {
  const char* what;
  bool needsRoot;
  void (*arrange)(const ScratchDir& root);
  std::string name;  // typed at the last question; empty: the default NORVATH.CFG
  int exitCode;
  int location;         // the refusal's number after "pgm-ctr:"
  std::string message;  // the refusal's row before the error; empty for a run that writes
  void (*check)(const ScratchDir& root);
  const char* lackedOnFatDisks;  // what the case needs that FAT and exFAT have not (nullptr: nothing)
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.what; }

// Asks about the name itself and does not follow a link, so a link to a plain file is not taken
// for a plain file.
fs::file_type TypeOf(const std::string& path) { return fs::symlink_status(path).type(); }

// clang-format off
const TargetCase targetCases[] = {
    {"a link to a file outside", false,
     [](const ScratchDir& root) {
       WriteFileBytes(root / "OUT/REAL.CFG", oldConfig);
       // A relative target is resolved from the folder that holds the link, so this leads from
       // WORK to OUT beside it.
       fs::create_symlink("../OUT/REAL.CFG", root / "WORK/NORVATH.CFG");
     },
     "", 0, 0, "",
     [](const ScratchDir& root) {
       // The link must keep its very text while the file behind it gets the new bytes; the two
       // listings then show that no temporary file stayed in either folder.
       EXPECT_EQ(fs::read_symlink(root / "WORK/NORVATH.CFG"), "../OUT/REAL.CFG");
       EXPECT_EQ(ReadFileBytes(root / "OUT/REAL.CFG"), newConfig);
       EXPECT_EQ(FolderNames(root / "OUT"), std::vector<std::string>{"REAL.CFG"});
       EXPECT_EQ(FolderNames(root / "WORK"), std::vector<std::string>{"NORVATH.CFG"});
     },
     "no symbolic links there"},
    {"a file with a second name", false,
     [](const ScratchDir& root) {
       WriteFileBytes(root / "WORK/NORVATH.CFG", oldConfig);
       fs::create_hard_link(root / "WORK/NORVATH.CFG", root / "OUT/SAME.CFG");
     },
     "", 75, 407, "NORVATH.CFG has other names (hard links); replacing it would part them.",
     [](const ScratchDir& root) {
       EXPECT_EQ(ReadFileBytes(root / "WORK/NORVATH.CFG"), oldConfig);
       // Equal bytes would not be enough here: both names must still lead to one and the same
       // file.
       EXPECT_TRUE(fs::equivalent(root / "WORK/NORVATH.CFG", root / "OUT/SAME.CFG"));
       EXPECT_EQ(FolderNames(root / "WORK"), std::vector<std::string>{"NORVATH.CFG"});
     },
     "no hard links there"},
    {"a FIFO", false,
     [](const ScratchDir& root) { ASSERT_EQ(mkfifo((root / "WORK/NORVATH.CFG").c_str(), 0644), 0); },
     "", 75, 404, "NORVATH.CFG is a device or a pipe, not a file.",
     [](const ScratchDir& root) {
       // Only the type is checked, as opening a FIFO to read it would wait for a writer that never
       // comes.
       EXPECT_EQ(TypeOf(root / "WORK/NORVATH.CFG"), fs::file_type::fifo);
       EXPECT_EQ(FolderNames(root / "WORK"), std::vector<std::string>{"NORVATH.CFG"});
     },
     "no pipes there"},
    // A device node of the test's own (the null device's numbers), never the system's.
    {"a device", true,
     [](const ScratchDir& root) {
       ASSERT_EQ(mknod((root / "WORK/NUL.CFG").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
     },
     "nul.cfg", 75, 404, "NUL.CFG is a device or a pipe, not a file.",
     [](const ScratchDir& root) {
       EXPECT_EQ(TypeOf(root / "WORK/NUL.CFG"), fs::file_type::character);
       EXPECT_EQ(FolderNames(root / "WORK"), std::vector<std::string>{"NUL.CFG"});
     },
     "no device nodes there"},
    {"a link to nowhere planted at the temporary name", false,
     [](const ScratchDir& root) {
       WriteFileBytes(root / "WORK/NORVATH.CFG", oldConfig);
       // TAKEN.CFG does not exist, so a write through this link would create it, and the check
       // that OUT is empty would show it.
       fs::create_symlink("../OUT/TAKEN.CFG", root / "WORK/PRADEL00.TMP");
     },
     "", 0, 0, "",
     [](const ScratchDir& root) {
       EXPECT_EQ(TypeOf(root / "WORK/NORVATH.CFG"), fs::file_type::regular);
       EXPECT_EQ(ReadFileBytes(root / "WORK/NORVATH.CFG"), newConfig);
       EXPECT_EQ(fs::read_symlink(root / "WORK/PRADEL00.TMP"), "../OUT/TAKEN.CFG");
       EXPECT_TRUE(FolderNames(root / "OUT").empty()) << "written outside the folder";
     },
     "no symbolic links there"},
    // The board's user owns its configuration, readable by the board's group only.
    {"a 0640 file of another owner, as root", true,
     [](const ScratchDir& root) {
       WriteFileBytes(root / "WORK/NORVATH.CFG", oldConfig);
       ASSERT_EQ(chown((root / "WORK/NORVATH.CFG").c_str(), 4343, 4344), 0);
       ASSERT_EQ(chmod((root / "WORK/NORVATH.CFG").c_str(), 0640), 0);
     },
     "", 0, 0, "",
     [](const ScratchDir& root) {
       EXPECT_EQ(ReadFileBytes(root / "WORK/NORVATH.CFG"), newConfig);
       struct stat facts {};
       ASSERT_EQ(stat((root / "WORK/NORVATH.CFG").c_str(), &facts), 0);
       // A new file made by root would belong to root, so the old file's owner, group and mode
       // have to be carried over to the replacement. Owner and group differ by one so that a
       // mix-up of the two shows.
       EXPECT_EQ(facts.st_uid, 4343u);
       EXPECT_EQ(facts.st_gid, 4344u);
       // The mask leaves out the file type, which st_mode holds as well.
       EXPECT_EQ(facts.st_mode & 07777, 0640u);
     },
     "no owners or mode bits there"},
};
// clang-format on

class PradelTarget : public testing::TestWithParam<TargetCase> {};

INSTANTIATE_TEST_SUITE_P(Targets, PradelTarget, testing::ValuesIn(targetCases));

TEST_P(PradelTarget, ReplacesOnlyAPlainFileAndNeverWritesOutside) {
  const TargetCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root (a device node, a file of another owner)";
  if (c.lackedOnFatDisks) SKIP_ON_FAT_DISKS(c.lackedOnFatDisks);
  ScratchDir root;
  fs::create_directory(root / "WORK");
  fs::create_directory(root / "OUT");
  c.arrange(root);
  // The run starts in WORK and not in root, so that OUT lies outside its folder and anything
  // written there can be told apart.
  RunResult run = RunChild(PRADEL_PATH, {}, KeysNamingTheFile(c.name), root / "WORK");
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript << run.errors;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 2u) << run.transcript;
  // An empty message stands for a run that writes, which ends on its closing row; a refusal ends
  // on its sentence and the Error row.
  if (c.message.empty()) {
    EXPECT_EQ(rows.back(), writing);
  } else {
    EXPECT_EQ(rows[rows.size() - 2], c.message) << run.transcript;
    EXPECT_EQ(rows.back(), "Error " + std::to_string(c.exitCode) + " at pgm-ctr: " + std::to_string(c.location));
  }
  // Comes last and for both outcomes, since a refusal too must leave the disk as the case
  // describes it.
  c.check(root);
}

}  // namespace
