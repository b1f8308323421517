// Sylvane run as a program: the answer on standard input, the screen
// transcript on standard output, the log, backup, tree and duplicates files
// on disk, checked against the line-by-line conversion on disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "folder_snapshot.h"
#include "harness.h"
#include "log_builder.h"
#include "log_reference.h"

namespace {

namespace fs = std::filesystem;

const std::string banner = "Sylvane 1.2, Norvath 4.0 Log Conversion Utility";
const std::string prompt = "Do you want to proceed (y/N)? ";

RunResult RunSylvaneIn(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& input) {
  return RunChild(SYLVANE_PATH, args, input, dir.path());
}

// The earlier run's backup, tree and duplicates files, longer than anything
// a run of the tests writes, so that anything left of one would show.
void WriteEarlierRunFiles(const ScratchDir& dir, const std::string& base) {
  WriteFileBytes(dir / (base + ".OLD"), std::string(300000, 'o'));
  WriteFileBytes(dir / (base + ".TRE"), std::string(300000, 't'));
  WriteFileBytes(dir / (base + ".DUP"), std::string(300000, 'd'));
}

// The folder every refusal starts from: a log, leftovers of an earlier run
// under the names a refused log could take, and a folder with a dot.
void MakeRefusalFolder(const ScratchDir& dir) {
  WriteFileBytes(dir / "NORVATH.LOG", LogOfKeys({5, 3, 5}));
  WriteFileBytes(dir / "NORVATH.OLD", LogOfKeys({1, 2}));
  WriteFileBytes(dir / "NORVATH.TRE", std::string(32, '\x01'));
  WriteFileBytes(dir / "x.dup", LogOfKeys({9}));
  fs::create_directory(dir / "LOGS.D");
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int exitCode;
  std::vector<std::string> rows;  // the whole transcript; empty: only the last row is checked
  std::string lastRow;
};

const std::vector<std::string> upToPrompt = {banner, "Copyright (C) the Norvath package authors. All rights reserved.",
                                             "", "Old LOG file: NORVATH.LOG, ( 3  lines, Approx.   0.00 minute(s))"};

std::vector<std::string> Answered(const std::string& answer) {
  std::vector<std::string> rows = upToPrompt;
  std::string row = prompt + answer;
  row.erase(row.find_last_not_of(' ') + 1);
  rows.push_back(row);
  return rows;
}

// clang-format off
const Refusal refusals[] = {
    {"NoArgument", {}, "y\n", 255, {"Usage: Sylvane <LogFileName>"}, ""},
    {"MissingLog", {"nolog.log"}, "y\n", 1, {"Log file: NOLOG.LOG doesn't exist!"}, ""},
    {"LogNamedAsBackup", {"norvath.old"}, "y\n", 1,
     {"Log file: NORVATH.OLD has a reserved extension (.OLD, .TRE or .DUP)!"}, ""},
    {"LogNamedAsTree", {"NORVATH.TRE"}, "y\n", 1,
     {"Log file: NORVATH.TRE has a reserved extension (.OLD, .TRE or .DUP)!"}, ""},
    {"LogNamedAsDuplicates", {"x.dup"}, "y\n", 1,
     {"Log file: X.DUP has a reserved extension (.OLD, .TRE or .DUP)!"}, ""},
    {"Wildcards", {"*.LOG"}, "y\n", 1, {"Log file: *.LOG is not a single file!"}, ""},
    {"Folder", {"logs.d"}, "y\n", 1, {"Log file: LOGS.D is not a single file!"}, ""},
    {"AnswerN", {"norvath.log"}, "n\n", 0, Answered("n"), ""},
    {"AnswerYes", {"norvath.log"}, "yes\n", 0, Answered("yes"), ""},
    {"AnswerEmpty", {"norvath.log"}, "\n", 0, Answered(""), ""},
    {"AnswerYWithBlank", {"norvath.log"}, "y \n", 0, Answered("y"), ""},
    {"AnswerQuotedNo", {"norvath.log"}, "\"n\",y\n", 0, Answered("\"n\",y"), ""},
    // No answer at all: the key wait fails (device error 57), still before any change.
    {"InputEnds", {"norvath.log"}, "", 57, {}, "Error 57 at pgm-ctr:"},
};
// clang-format on

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class SylvaneRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SylvaneRefusal, TouchesNoFile) {
  const Refusal& c = GetParam();
  ScratchDir dir;
  MakeRefusalFolder(dir);
  auto before = FolderSnapshot(dir.path());
  RunResult run = RunSylvaneIn(dir, c.args, c.input);
  EXPECT_EQ(run.exitCode, c.exitCode);
  std::vector<std::string> rows = TranscriptRows(run);
  if (c.rows.empty()) {
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().rfind(c.lastRow, 0), 0u) << rows.back();
  } else {
    EXPECT_EQ(rows, c.rows);
  }
  EXPECT_TRUE(FolderSnapshot(dir.path()) == before) << "files changed";
}

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

void ExpectTimesRow(const std::string& row) {
  EXPECT_TRUE(std::regex_match(row, std::regex("Started at \\d\\d:\\d\\d:\\d\\d, Ended at \\d\\d:\\d\\d:\\d\\d")))
      << row;
}

// The converted files against the reference conversion of the same bytes.
void ExpectConverted(const ScratchDir& dir, const std::string& base, const std::string& newLogName,
                     const std::string& logBytes) {
  ReferenceOutput want = ReferenceConvert(logBytes);
  EXPECT_TRUE(ReadFileBytes(dir / (base + ".OLD")) == logBytes) << "backup differs from the log";
  EXPECT_TRUE(ReadFileBytes(dir / newLogName) == want.newLog) << "new log differs";
  EXPECT_TRUE(ReadFileBytes(dir / (base + ".TRE")) == want.tree) << "tree file differs";
  EXPECT_TRUE(ReadFileBytes(dir / (base + ".DUP")) == want.dups) << "duplicates file differs";
}

TEST(SylvaneConversion, DuplicatesAndTheWholeScreen) {
  ScratchDir dir;
  // Ten lines, two of them repeats; 30 bytes of a line that was never finished.
  std::string log = LogOfKeys({5, 3, 0xCBF43926, 5, 0, 0xFFFFFFFF, 4, 3, 1, 0xCBF43925}) + std::string(30, 'z');
  WriteFileBytes(dir / "NORVATH.LOG", log);
  RunResult run = RunSylvaneIn(dir, {"norvath.log"}, "y\n");
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_EQ(rows.size(), 17u) << run.transcript;
  ExpectTimesRow(rows[14]);
  rows[14] = "(times)";
  std::vector<std::string> want = {
      banner,
      "Copyright (C) the Norvath package authors. All rights reserved.",
      "",
      "Old LOG file: NORVATH.LOG, ( 10  lines, Approx.   0.00 minute(s))",
      prompt + "y",
      "",
      "New LOG file: NORVATH.LOG",
      "    TRE file: NORVATH.TRE",
      "    DUP file: NORVATH.DUP",
      "",
      "Working on line:  10",
      "",
      "Dupe(s) found:  2",
      // Key 1 reads 5, 3 and 0 before it hangs below 0.
      "Worst case:  3  disk accesses.",
      "(times)",
      "NORVATH.LOG: its last 30 bytes are not a whole line; they stay in NORVATH.OLD.",
      "Done!",
  };
  EXPECT_EQ(rows, want);
  ExpectConverted(dir, "NORVATH", "NORVATH.LOG", log);
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.DUP"), LogLine(5, 4) + LogLine(3, 8));
}

struct NamedRun {
  const char* name;
  std::string typed;      // the command-line argument
  std::string logPath;    // where the log lies, relative to the folder
  std::string base;       // where the new files must appear
  std::string shownBase;  // the names on the screen, less their extensions
  std::vector<uint32_t> keys;
  bool leftovers;  // an earlier run's .OLD, .TRE and .DUP lie there
};

const NamedRun namedRuns[] = {
    {"NameWithoutDot", "log", "LOG", "LOG", "LOG", {7, 7, 1}, false},
    {"DotSlashName", "./norvath.log", "NORVATH.LOG", "NORVATH", "./NORVATH", {7, 8, 7}, false},
    {"FolderWithDot", "logs.d/norvath.log", "LOGS.D/NORVATH.LOG", "LOGS.D/NORVATH", "LOGS.D/NORVATH", {2, 1, 2}, false},
    {"EarlierRunLeftovers", "NORVATH.LOG", "NORVATH.LOG", "NORVATH", "NORVATH", RandomKeys(3000, 11, 0.2), true},
    {"AscendingLog", "NORVATH.LOG", "NORVATH.LOG", "NORVATH", "NORVATH", AscendingKeys(1000, 0), false},
    // A Linux name: the e acute is no letter to upper-case, and the screen
    // shows it as its code-page-437 glyph.
    {"Utf8Name", "caf\u00E9.log", "CAF\u00E9.LOG", "CAF\u00E9", "CAF\u00E9", {3, 3, 4}, false},
};

void PrintTo(const NamedRun& c, std::ostream* out) { *out << c.name; }

class SylvaneNames : public ::testing::TestWithParam<NamedRun> {};

TEST_P(SylvaneNames, NewFilesBesideTheLog) {
  const NamedRun& c = GetParam();
  if (ScratchDiskKind() == "fat" && std::string(c.name) == "Utf8Name") GTEST_SKIP() << "fusefat keeps no UTF-8 names";
  ScratchDir dir;
  fs::create_directories(fs::path(dir / c.logPath).parent_path());
  std::string log = LogOfKeys(c.keys);
  WriteFileBytes(dir / c.logPath, log);
  if (c.leftovers) WriteEarlierRunFiles(dir, c.base);
  auto before = FolderSnapshot(dir.path());
  RunResult run = RunSylvaneIn(dir, {c.typed}, "Y\n");
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  ExpectConverted(dir, c.base, c.logPath, log);
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 9u);
  std::string shownLog = c.typed;
  for (char& ch : shownLog) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(rows[6], "New LOG file: " + shownLog);
  EXPECT_EQ(rows[7], "    TRE file: " + c.shownBase + ".TRE");
  EXPECT_EQ(rows[8], "    DUP file: " + c.shownBase + ".DUP");
  EXPECT_EQ(rows.back(), "Done!");
  // Nothing else appeared or went away.
  auto after = FolderSnapshot(dir.path());
  for (const char* extension : {".OLD", ".TRE", ".DUP"})
    before.erase(c.base + extension), after.erase(c.base + extension);
  before.erase(c.logPath);
  after.erase(c.logPath);
  EXPECT_TRUE(after == before) << "other files changed";
}

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneNames, ::testing::ValuesIn(namedRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// A log with more lines than 32-bit line numbers can count (a sparse file of
// 2^32 records) is refused before anything happens; counted modulo 2^32 it
// would pass for a log of 0 lines and lose all of them from the new log.
TEST(SylvaneConversion, LogTooLongForLineNumbers) {
  SKIP_ON_FAT_DISKS("no sparse files of 300 GB there");
  ScratchDir dir;
  const off_t length = off_t{70} << 32;
  int fd = ::open((dir / "HUGE.LOG").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, length), 0);
  ::close(fd);
  RunResult run = RunSylvaneIn(dir, {"huge.log"}, "y\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(TranscriptRows(run),
            std::vector<std::string>{"Log file: HUGE.LOG has more lines than Sylvane can number!"});
  EXPECT_EQ(fs::file_size(dir / "HUGE.LOG"), static_cast<uintmax_t>(length));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Logs with no whole line or one whole line: the bytes past the last whole
// line stay in the backup only, and the run says how many they are.
TEST(SylvaneConversion, ShortLogs) {
  struct Short {
    size_t length;
    std::string lineCountText;
    std::string progressRow;
    std::string tailRow;  // "" when the log ends with a whole line
  };
  const Short cases[] = {
      {0, " 0 ", "", ""},
      {1, " 0 ", "", "NORVATH.LOG: its last 1 byte is not a whole line; it stays in NORVATH.OLD."},
      {69, " 0 ", "", "NORVATH.LOG: its last 69 bytes are not a whole line; they stay in NORVATH.OLD."},
      {70, " 1 ", "Working on line:  1", ""},
      {139, " 1 ", "Working on line:  1",
       "NORVATH.LOG: its last 69 bytes are not a whole line; they stay in NORVATH.OLD."},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.length);
    ScratchDir dir;
    std::string log = (LogOfKeys({0xCBF43926}) + std::string(69, '\0')).substr(0, c.length);
    WriteFileBytes(dir / "NORVATH.LOG", log);
    RunResult run = RunSylvaneIn(dir, {"NORVATH.LOG"}, "y\n");
    EXPECT_EQ(run.exitCode, 0);
    ExpectConverted(dir, "NORVATH", "NORVATH.LOG", log);
    EXPECT_EQ(ReadFileBytes(dir / "NORVATH.LOG"), log.substr(0, c.length / 70 * 70));
    if (c.length < 70) {
      EXPECT_EQ(ReadFileBytes(dir / "NORVATH.TRE"), std::string(16, '\0'));
    }
    std::vector<std::string> rows = TranscriptRows(run);
    ASSERT_EQ(rows.size(), c.tailRow.empty() ? 14u : 15u) << run.transcript;
    EXPECT_EQ(rows[3], "Old LOG file: NORVATH.LOG, (" + c.lineCountText + " lines, Approx.   0.00 minute(s))");
    // No duplicates: the summary follows the progress row at once.
    EXPECT_EQ(rows[10], c.progressRow);
    EXPECT_EQ(rows[11], "Worst case:  0  disk accesses.");
    ExpectTimesRow(rows[12]);
    if (!c.tailRow.empty()) {
      EXPECT_EQ(rows[13], c.tailRow);
    }
    EXPECT_EQ(rows.back(), "Done!");
  }
}

// A disk that fills up during the conversion (here a file size limit, in
// KiB): the run fails with the disk-full error and leaves the folder as it
// was, the log and an earlier run's files included.
TEST(SylvaneConversion, DiskFullChangesNothing) {
  struct Limit {
    const char* name;
    int kib;
    bool earlierRun;
  };
  const Limit limits[] = {
      {"while writing the new log", 64, false},  // the tree (48 000 bytes) fits, the new log does not
      {"while writing the tree", 16, false},
      {"while writing the new log, beside an earlier run's files", 64, true},
      {"while writing the tree, beside an earlier run's files", 16, true},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    ScratchDir dir;
    std::string log = LogOfKeys(RandomKeys(3000, 5, 0.0));
    WriteFileBytes(dir / "NORVATH.LOG", log);
    if (limit.earlierRun) WriteEarlierRunFiles(dir, "NORVATH");
    auto before = FolderSnapshot(dir.path());
    std::string script = "ulimit -f " + std::to_string(limit.kib) + " && exec \"$0\" NORVATH.LOG";
    RunResult run = RunChild("/bin/bash", {"-c", script, SYLVANE_PATH}, "y\n", dir.path());
    EXPECT_EQ(run.exitCode, 61) << run.transcript;
    auto after = FolderSnapshot(dir.path());
    EXPECT_TRUE(after == before) << "changed:" << SnapshotChanges(before, after);
    std::vector<std::string> rows = TranscriptRows(run);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], "Conversion failed; the log is unchanged under its own name: NORVATH.LOG");
    const std::string tooLarge = " has reached the largest size a file may have here.";
    EXPECT_TRUE(rows[rows.size() - 2].ends_with(tooLarge)) << rows[rows.size() - 2];
    EXPECT_EQ(rows.back().rfind("Error 61 at pgm-ctr:", 0), 0u) << rows.back();
  }
}

// ---------------------------------------------------------------- what is in the way

// The rows of a transcript against those wanted; a wanted row that starts
// with "Error " is only the start of its row (the location number varies).
void ExpectRows(const std::vector<std::string>& rows, const std::vector<std::string>& want) {
  ASSERT_EQ(rows.size(), want.size()) << ::testing::PrintToString(rows);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].rfind("Error ", 0) == 0) {
      EXPECT_EQ(rows[i].rfind(want[i], 0), 0u) << rows[i];
    } else {
      EXPECT_EQ(rows[i], want[i]);
    }
  }
}

void WriteLog(const ScratchDir& dir, const std::string& name = "NORVATH.LOG") {
  WriteFileBytes(dir / name, LogOfKeys({5, 3, 5}));
}

// A fixture maker: false when this host cannot make it (a device node
// without the right to make one).
using MakeFolder = std::function<bool(const ScratchDir& dir, const ScratchDir& outside)>;

struct Obstacle {
  std::string name;
  MakeFolder make;
  int exitCode;
  std::vector<std::string> rows;
};

void PrintTo(const Obstacle& c, std::ostream* out) { *out << c.name; }

std::vector<Obstacle> Obstacles() {
  const std::string refusal = "Log file: NORVATH.LOG";
  std::vector<Obstacle> cases = {
      {"LogIsAFifo",
       [](auto& dir, auto&) { return mkfifo((dir / "NORVATH.LOG").c_str(), 0644) == 0; },
       1,
       {refusal + " is not a plain file!"}},
      {"LogIsADevice",
       [](auto& dir, auto&) { return mknod((dir / "NORVATH.LOG").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       1,
       {refusal + " is not a plain file!"}},
      {"LogLinksToItsBackup",
       [](auto& dir, auto&) {
         WriteLog(dir, "NORVATH.OLD");
         return symlink("NORVATH.OLD", (dir / "NORVATH.LOG").c_str()) == 0;
       },
       1,
       {refusal + " is the same file as NORVATH.OLD!"}},
      {"LowerCaseLogLinksToItsBackup",
       [](auto& dir, auto&) {
         WriteLog(dir, "norvath.old");
         return symlink("norvath.old", (dir / "norvath.log").c_str()) == 0;
       },
       1,
       {refusal + " is the same file as NORVATH.OLD!"}},
      {"LogLinksToItsTree",
       [](auto& dir, auto&) {
         WriteLog(dir, "NORVATH.TRE");
         return symlink("NORVATH.TRE", (dir / "NORVATH.LOG").c_str()) == 0;
       },
       1,
       {refusal + " is the same file as NORVATH.TRE!"}},
      {"LogIsASecondNameOfItsDuplicates",
       [](auto& dir, auto&) {
         WriteLog(dir);
         return link((dir / "NORVATH.LOG").c_str(), (dir / "NORVATH.DUP").c_str()) == 0;
       },
       1,
       {refusal + " is the same file as NORVATH.DUP!"}},
      {"BackupLinksToTheLog",
       [](auto& dir, auto&) {
         WriteLog(dir);
         return symlink("NORVATH.LOG", (dir / "NORVATH.OLD").c_str()) == 0;
       },
       1,
       {refusal + " is the same file as NORVATH.OLD!"}},
      // One DOS name held by two files: the new log could take the place of
      // neither, and a second run would convert the other one.
      {"LogHasATwinInAnotherCase",
       [](auto& dir, auto&) {
         WriteLog(dir, "NORVATH.LOG");
         WriteLog(dir, "norvath.log");
         // A disk without case (FAT, exFAT) holds one file under both.
         return FolderNames(dir.path()).size() == 2;
       },
       1,
       {refusal + " has a twin in another case: norvath.log!"}},
      {"LogLinksOutOfTheFolder",
       [](auto& dir, auto& outside) {
         return symlink((outside / "target").c_str(), (dir / "NORVATH.LOG").c_str()) == 0;
       },
       1,
       {refusal + " is a link; name the log itself!"}},
      {"FolderUnderTheBackupName",
       [](auto& dir, auto&) {
         WriteLog(dir);
         return mkdir((dir / "NORVATH.OLD").c_str(), 0755) == 0;
       },
       75,
       {"NORVATH.OLD is in the way (a folder); remove or rename it.", "Error 75 at pgm-ctr:"}},
      {"FolderUnderATreeWorkName",
       [](auto& dir, auto&) {
         WriteLog(dir);
         return mkdir((dir / "NORVATH.$TR").c_str(), 0755) == 0;
       },
       75,
       {"NORVATH.$TR is in the way (a folder); remove or rename it.", "Error 75 at pgm-ctr:"}},
      {"FifoUnderTheTreeName",
       [](auto& dir, auto&) {
         WriteLog(dir);
         return mkfifo((dir / "NORVATH.TRE").c_str(), 0644) == 0;
       },
       58,
       {"NORVATH.TRE is in the way (not a plain file); remove or rename it.", "Error 58 at pgm-ctr:"}},
      {"SecondNameOfAFileOutsideUnderAWorkName",
       [](auto& dir, auto& outside) {
         WriteLog(dir);
         return link((outside / "target").c_str(), (dir / "NORVATH.$LG").c_str()) == 0;
       },
       58,
       {"NORVATH.$LG is in the way (a second name of another file); remove or rename it.", "Error 58 at pgm-ctr:"}},
      // The log gone and a work file beside the backup that no conversion of
      // it would write: not taken for an interrupted run's.
      {"WorkFileThatDoesNotFitTheBackup",
       [](auto& dir, auto&) {
         WriteLog(dir, "NORVATH.OLD");
         WriteFileBytes(dir / "NORVATH.$LG", std::string(100, 'x'));
         WriteFileBytes(dir / "NORVATH.$TR", std::string(16, '\0'));
         WriteFileBytes(dir / "NORVATH.$DP", "");
         return true;
       },
       58,
       {"NORVATH.$LG is in the way (does not fit NORVATH.OLD); remove or rename it.", "Error 58 at pgm-ctr:"}},
      {"BackupAloneIsNoLog",
       [](auto& dir, auto&) {
         WriteLog(dir, "NORVATH.OLD");
         return true;
       },
       1,
       {refusal + " doesn't exist!"}},
  };
  // A link planted under every name the run creates, to a file outside the
  // folder or to nothing.
  const std::pair<const char*, const char*> created[] = {
      {"Backup", "NORVATH.OLD"},     {"Tree", "NORVATH.TRE"},     {"Duplicates", "NORVATH.DUP"},
      {"NewLogWork", "NORVATH.$LG"}, {"TreeWork", "NORVATH.$TR"}, {"DuplicatesWork", "NORVATH.$DP"}};
  for (const auto& [label, fileName] : created) {
    for (const char* target : {"target", "missing"}) {
      std::string name = fileName;
      cases.push_back({std::string("LinkPlantedAs") + label + (std::string(target) == "target" ? "" : "Dangling"),
                       [name, target = std::string(target)](auto& dir, auto& outside) {
                         WriteLog(dir);
                         return symlink((outside / target).c_str(), (dir / name).c_str()) == 0;
                       },
                       58,
                       {name + " is in the way (a link); remove or rename it.", "Error 58 at pgm-ctr:"}});
    }
  }
  return cases;
}

class SylvaneObstacle : public ::testing::TestWithParam<Obstacle> {};

// Before the question and before any change: the folder and the place the
// links point to stay as they were.
TEST_P(SylvaneObstacle, RefusesAndTouchesNothing) {
  const Obstacle& c = GetParam();
  ScratchDir dir;
  ScratchDir outside;
  WriteFileBytes(outside / "target", LogOfKeys({7, 8}));
  if (!c.make(dir, outside)) GTEST_SKIP() << "this host cannot make the fixture";
  auto before = FolderSnapshot(dir.path());
  auto outsideBefore = FolderSnapshot(outside.path());
  RunResult run = RunSylvaneIn(dir, {"norvath.log"}, "y\n");
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript;
  ExpectRows(TranscriptRows(run), c.rows);
  auto after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == before) << "changed:" << SnapshotChanges(before, after);
  EXPECT_TRUE(FolderSnapshot(outside.path()) == outsideBefore) << "a file outside the folder changed";
}

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneObstacle, ::testing::ValuesIn(Obstacles()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- recovery

// What a conversion of `log` leaves under these four names.
std::map<std::string, std::string> Converted(const std::vector<std::string>& names, const std::string& log) {
  ReferenceOutput want = ReferenceConvert(log);
  return {{names[0], want.newLog}, {names[1], log}, {names[2], want.tree}, {names[3], want.dups}};
}

const std::vector<std::string> upperNames = {"NORVATH.LOG", "NORVATH.OLD", "NORVATH.TRE", "NORVATH.DUP"};
const std::vector<std::string> lowerNames = {"norvath.log", "norvath.old", "norvath.tre", "norvath.dup"};

// A log with repeats, a reference conversion of it, and the folder that a
// run stopped at some moment left with it.
struct CutOff {
  std::string name;
  // Files of the folder: the log's lines stand for "log"; the reference
  // conversion's for "newLog", "tree", "dups"; anything else is literal.
  std::vector<std::pair<std::string, std::string>> files;
  std::string typed;
  std::vector<std::string> names;  // where the converted files must end up
  std::vector<std::string> rows;   // rows after the banner; "" ends the list early
  // The switch was complete: the run clears its mark and converts the new log.
  bool convertsTheNewLog = false;
};

void PrintTo(const CutOff& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> switched = {
    "An interrupted run had begun its switch to the new files; it is finished now.", "Done!"};
const std::vector<std::string> finished = {"An interrupted run had left NORVATH.LOG as NORVATH.OLD.",
                                           "Its conversion is finished now.", "Done!"};

// clang-format off
const CutOff cutOffs[] = {
    // Stopped while writing: the work files are cut short, the log and an
    // earlier run's files are as they were.
    {"WhileWritingTheWorkFiles",
     {{"NORVATH.LOG", "log"}, {"NORVATH.OLD", "earlier"}, {"NORVATH.TRE", "earlier"}, {"NORVATH.DUP", "earlier"},
      {"NORVATH.$LG", "newLog:140"}, {"NORVATH.$TR", "tree:16"}, {"NORVATH.$DP", ""}},
     "NORVATH.LOG", upperNames,
     {"Removed the unfinished files of an interrupted run; NORVATH.LOG is unchanged.",
      "Old LOG file: NORVATH.LOG, ( 60  lines, Approx.   0.00 minute(s))"}},
    {"AfterTheBackupRename",
     {{"NORVATH.OLD", "log"}, {"NORVATH.TRE", "earlier"}, {"NORVATH.DUP", "earlier"}, {"NORVATH.$LG", "newLog"},
      {"NORVATH.$TR", "tree"}, {"NORVATH.$DP", "dups"}},
     "norvath.log", upperNames, finished},
    {"AfterTheTreeRename",
     {{"NORVATH.OLD", "log"}, {"NORVATH.TRE", "tree"}, {"NORVATH.DUP", "earlier"}, {"NORVATH.$LG", "newLog"},
      {"NORVATH.$DP", "dups"}},
     "norvath.log", upperNames, finished},
    {"BeforeTheNewLogRename",
     {{"NORVATH.OLD", "log"}, {"NORVATH.TRE", "tree"}, {"NORVATH.DUP", "dups"}, {"NORVATH.$LG", "newLog"}},
     "norvath.log", upperNames, finished},
    // Cut off in a switch's preparation: the log has its backup's work name
    // as a second name (here a copy, as without hard links) and the earlier
    // files have names of their own; no mark yet, so all of it is taken back.
    {"BeforeTheSwitchMark",
     {{"NORVATH.LOG", "log"}, {"NORVATH.$OL", "log"}, {"NORVATH.OLD", "earlier"}, {"NORVATH.$PO", "earlier"},
      {"NORVATH.TRE", "earlier"}, {"NORVATH.$PT", "earlier"}, {"NORVATH.DUP", "earlier"}, {"NORVATH.$PD", "earlier"},
      {"NORVATH.$LG", "newLog"}, {"NORVATH.$TR", "tree"}, {"NORVATH.$DP", "dups"}},
     "NORVATH.LOG", upperNames,
     {"Removed the unfinished files of an interrupted run; NORVATH.LOG is unchanged.",
      "Old LOG file: NORVATH.LOG, ( 60  lines, Approx.   0.00 minute(s))"}},
    // From the mark on, the switch goes forward, wherever it was cut off.
    {"AfterTheSwitchMark",
     {{"NORVATH.LOG", "log"}, {"NORVATH.$OL", "log"}, {"NORVATH.OLD", "earlier"}, {"NORVATH.$PO", "earlier"},
      {"NORVATH.TRE", "earlier"}, {"NORVATH.$PT", "earlier"}, {"NORVATH.DUP", "earlier"}, {"NORVATH.$PD", "earlier"},
      {"NORVATH.$SW", ""}, {"NORVATH.$LG", "newLog"}, {"NORVATH.$TR", "tree"}, {"NORVATH.$DP", "dups"}},
     "norvath.log", upperNames, switched},
    {"AfterTheBackupAndTreeRenames",
     {{"NORVATH.LOG", "log"}, {"NORVATH.OLD", "log"}, {"NORVATH.$PO", "earlier"}, {"NORVATH.TRE", "tree"},
      {"NORVATH.$PT", "earlier"}, {"NORVATH.DUP", "earlier"}, {"NORVATH.$PD", "earlier"}, {"NORVATH.$SW", ""},
      {"NORVATH.$LG", "newLog"}, {"NORVATH.$DP", "dups"}},
     "norvath.log", upperNames, switched},
    // Only the mark and an earlier file's name were left: the switch was
    // complete, and the run goes on to convert what the log holds now.
    {"AfterTheNewLogRename",
     {{"NORVATH.LOG", "newLog"}, {"NORVATH.OLD", "log"}, {"NORVATH.TRE", "tree"}, {"NORVATH.DUP", "dups"},
      {"NORVATH.$PO", "earlier"}, {"NORVATH.$SW", ""}},
     "norvath.log", upperNames,
     {"An interrupted run had finished its switch; its mark is cleared now.",
      "Old LOG file: NORVATH.LOG, ( 38  lines, Approx.   0.00 minute(s))"}, true},
    // The new log's work file keeps the log's spelling for the rename.
    {"AfterTheBackupRenameOfALowerCaseLog",
     {{"norvath.old", "log"}, {"norvath.$lg", "newLog"}, {"norvath.$tr", "tree"}, {"norvath.$dp", "dups"}},
     "NORVATH.LOG", lowerNames, finished},
};
// clang-format on

class SylvaneCutOff : public ::testing::TestWithParam<CutOff> {};

// The next run after a run stopped dead: it says what it found, and the
// folder ends as after one whole conversion of the log, every line of it
// in the backup, and each in the new log or the duplicates file. Finishing
// an interrupted run asks nothing (the answer here is "n").
TEST_P(SylvaneCutOff, NextRunEndsAsOneConversion) {
  const CutOff& c = GetParam();
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(60, 9, 0.3));
  ReferenceOutput want = ReferenceConvert(log);
  for (const auto& [name, what] : c.files) {
    std::string kind = what.substr(0, what.find(':'));
    std::string bytes = kind == "log"       ? log
                        : kind == "newLog"  ? want.newLog
                        : kind == "tree"    ? want.tree
                        : kind == "dups"    ? want.dups
                        : kind == "earlier" ? std::string(5000, 'e')
                                            : what;
    if (what.find(':') != std::string::npos) bytes = bytes.substr(0, std::stoul(what.substr(what.find(':') + 1)));
    WriteFileBytes(dir / name, bytes);
  }
  bool asks = c.rows.back() != "Done!";
  RunResult run = RunSylvaneIn(dir, {c.typed}, asks ? "y\n" : "n\n");
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 3 + c.rows.size()) << run.transcript;
  EXPECT_EQ(rows[0], banner);
  for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(rows[3 + i], c.rows[i]);
  if (asks) {
    EXPECT_EQ(rows.back(), "Done!");
  } else {
    EXPECT_EQ(rows.size(), 3 + c.rows.size()) << run.transcript;
  }
  auto after = FolderSnapshot(dir.path());
  auto wanted = Converted(c.names, c.convertsTheNewLog ? want.newLog : log);
  EXPECT_TRUE(after == wanted) << "differs:" << SnapshotChanges(wanted, after);
}

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneCutOff, ::testing::ValuesIn(cutOffs),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- spelling

struct Spelling {
  const char* name;
  std::string onDisk;  // the log's path as the disk spells it
  std::string typed;
  std::vector<std::string> names;                            // the log, backup, tree and duplicates file afterwards
  std::vector<std::pair<std::string, std::string>> earlier;  // an earlier run's files
};

void PrintTo(const Spelling& c, std::ostream* out) { *out << c.name; }

// clang-format off
const Spelling spellings[] = {
    {"LowerCaseLog", "norvath.log", "norvath.log", lowerNames, {}},
    {"LowerCaseLogTypedInCapitals", "norvath.log", "NORVATH.LOG", lowerNames, {}},
    {"CapitalsTypedInLowerCase", "NORVATH.LOG", "norvath.log", upperNames, {}},
    {"CapitalBaseLowerCaseExtension", "Norvath.log", "NORVATH.LOG",
     {"Norvath.log", "Norvath.old", "Norvath.tre", "Norvath.dup"}, {}},
    {"MixedCaseExtension", "norvath.Log", "norvath.log",
     {"norvath.Log", "norvath.OLD", "norvath.TRE", "norvath.DUP"}, {}},
    {"LowerCaseWithoutExtension", "log", "LOG", {"log", "log.old", "log.tre", "log.dup"}, {}},
    {"LowerCaseInAFolder", "logs.d/norvath.log", "LOGS.D/NORVATH.LOG",
     {"logs.d/norvath.log", "logs.d/norvath.old", "logs.d/norvath.tre", "logs.d/norvath.dup"}, {}},
    // An earlier run's files that answer to the names in another spelling
    // are the ones replaced, where they are.
    {"LowerCaseLogBesideCapitalLeftovers", "norvath.log", "norvath.log",
     {"norvath.log", "NORVATH.OLD", "NORVATH.TRE", "NORVATH.DUP"},
     {{"NORVATH.OLD", "o"}, {"NORVATH.TRE", "t"}, {"NORVATH.DUP", "d"}}},
};
// clang-format on

class SylvaneSpelling : public ::testing::TestWithParam<Spelling> {};

// The files keep the spelling of the log on the disk, so that the tester
// that writes "norvath.log" goes on with the converted log; the screen
// shows the names in capitals as ever.
TEST_P(SylvaneSpelling, NewFilesSpelledLikeTheLog) {
  const Spelling& c = GetParam();
  if (std::string(c.name) == "LowerCaseLogBesideCapitalLeftovers") {
    SKIP_ON_FAT_DISKS("the leftovers in capitals are the lower-case names there");
  }
  ScratchDir dir;
  fs::create_directories(fs::path(dir / c.onDisk).parent_path());
  std::string log = LogOfKeys({4, 2, 4, 9});
  WriteFileBytes(dir / c.onDisk, log);
  for (const auto& [name, bytes] : c.earlier) WriteFileBytes(dir / name, bytes);
  RunResult run = RunSylvaneIn(dir, {c.typed}, "y\n");
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  auto wanted = Converted(c.names, log);
  if (c.onDisk.find('/') != std::string::npos) wanted[fs::path(c.onDisk).parent_path().string()] = "<folder>";
  auto after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == wanted) << "differs:" << SnapshotChanges(wanted, after);
  std::string shown = c.typed;
  for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string shownBase = shown.substr(
      0, shown.rfind('.') == std::string::npos || shown.rfind('.') < shown.rfind('/') + 1 ? shown.size()
                                                                                          : shown.rfind('.'));
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_EQ(rows.size(), 16u) << run.transcript;
  EXPECT_EQ(rows[3], "Old LOG file: " + shown + ", ( 4  lines, Approx.   0.00 minute(s))");
  EXPECT_EQ(rows[6], "New LOG file: " + shown);
  EXPECT_EQ(rows[7], "    TRE file: " + shownBase + ".TRE");
  EXPECT_EQ(rows[8], "    DUP file: " + shownBase + ".DUP");
  EXPECT_EQ(rows.back(), "Done!");
}

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneSpelling, ::testing::ValuesIn(spellings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- other runs

// A lock that another run holds: this test process stands in for it.
struct HeldLock {
  explicit HeldLock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { ::close(fd); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  int fd;
};

TEST(SylvaneLocks, ARunThatFindsAFileHeldEndsAndTouchesNothing) {
  struct Held {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string locked;
    std::string message;
  };
  std::string log = LogOfKeys({5, 3, 5});
  ReferenceOutput converted = ReferenceConvert(log);
  // clang-format off
  const Held cases[] = {
      {"the log", {{"NORVATH.LOG", log}}, "NORVATH.LOG", "NORVATH.LOG"},
      // Between the backup rename and the new log's, the backup is the log.
      {"the log under the backup name",
       {{"NORVATH.OLD", log}, {"NORVATH.$LG", converted.newLog}, {"NORVATH.$TR", converted.tree},
        {"NORVATH.$DP", converted.dups}},
       "NORVATH.OLD", "NORVATH.LOG"},
      // A work file held by a run on another log of the same base name.
      {"a work file", {{"NORVATH.LOG", log}, {"NORVATH.$TR", "x"}}, "NORVATH.$TR", "NORVATH.OLD"},
  };
  // clang-format on
  for (const Held& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) WriteFileBytes(dir / name, bytes);
    auto before = FolderSnapshot(dir.path());
    HeldLock lock(dir / c.locked);
    RunResult run = RunSylvaneIn(dir, {"norvath.log"}, "y\n");
    EXPECT_EQ(run.exitCode, 70) << run.transcript;
    ExpectRows(TranscriptRows(run),
               {c.message + " is being changed by another run; try again later.", "Error 70 at pgm-ctr:"});
    EXPECT_TRUE(FolderSnapshot(dir.path()) == before) << "files changed";
  }
}

// Two runs started at once on one log, both waiting for their answer: the
// one that did not get the lock gives up after its wait, the other converts
// once the answer comes. The folder holds what one run makes.
TEST(SylvaneLocks, TwoRunsAtOnceOnOneLog) {
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(2000, 4, 0.2));
  WriteFileBytes(dir / "NORVATH.LOG", log);
  WriteEarlierRunFiles(dir, "NORVATH");
  RunningChild runs[2] = {StartChild(SYLVANE_PATH, {"NORVATH.LOG"}, dir.path()),
                          StartChild(SYLVANE_PATH, {"NORVATH.LOG"}, dir.path())};
  int gaveUp = -1;
  for (int waited = 0; gaveUp < 0 && waited < 10000; waited += 10) {
    for (int i = 0; i < 2 && gaveUp < 0; ++i) {
      if (HasEnded(runs[i], 0)) gaveUp = i;
    }
    if (gaveUp < 0) HasEnded(runs[0], 10);
  }
  ASSERT_GE(gaveUp, 0) << "neither run gave up";
  RunningChild& other = runs[1 - gaveUp];
  EXPECT_FALSE(HasEnded(other, 0)) << "the run with the lock ended without its answer";
  RunResult loser = FinishChild(runs[gaveUp]);
  EXPECT_EQ(loser.exitCode, 70);
  ExpectRows(TranscriptRows(loser),
             {"NORVATH.LOG is being changed by another run; try again later.", "Error 70 at pgm-ctr:"});
  SendKeys(other, "y\n");
  RunResult winner = FinishChild(other);
  EXPECT_EQ(winner.exitCode, 0) << winner.transcript;
  EXPECT_EQ(TranscriptRows(winner).back(), "Done!");
  auto after = FolderSnapshot(dir.path());
  auto wanted = Converted(upperNames, log);
  EXPECT_TRUE(after == wanted) << "differs:" << SnapshotChanges(wanted, after);
}

// Whether the process has stopped itself (the fault plan "stop:N").
bool IsStopped(pid_t pid) {
  std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// A run started with a plan that stops it at a call of the given kind, its
// answer typed ahead; returns once it has stopped there.
RunningChild StartHeldRun(const ScratchDir& dir, const std::string& plan) {
  RunningChild child = StartChild(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, dir.path(), {{"HOST_FAULT", plan}});
  SendKeys(child, "y\n");
  EXPECT_TRUE(WaitUntil([&] { return IsStopped(child.process.pid); }, 10000)) << "the run did not stop at " << plan;
  return child;
}

RunResult ContinueHeldRun(RunningChild& child) {
  kill(child.process.pid, SIGCONT);
  return FinishChild(child);
}

// Two nodes' nightly events at once: the second run has opened the log and
// is held at its lock until the first has converted it. It finds the file it
// holds under the backup name beside a new set that fits it, says so, and
// ends with 0, the first run's files as that run left them.
TEST(SylvaneLocks, ARunHeldAtItsLockWhileAnotherConvertsChangesNothing) {
  SKIP_ON_FAT_DISKS("FUSE keeps a held file that lost its name as .fuse_hidden and numbers each name apart");
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(2000, 4, 0.2));
  WriteFileBytes(dir / "NORVATH.LOG", log);
  WriteEarlierRunFiles(dir, "NORVATH");
  RunningChild second = StartHeldRun(dir, "stop:1::flock");
  RunResult first = RunSylvaneIn(dir, {"NORVATH.LOG"}, "y\n");
  EXPECT_EQ(first.exitCode, 0) << first.transcript;
  auto converted = FolderSnapshot(dir.path());
  EXPECT_TRUE(converted == Converted(upperNames, log)) << SnapshotChanges(Converted(upperNames, log), converted);
  RunResult waited = ContinueHeldRun(second);
  EXPECT_EQ(waited.exitCode, 0) << waited.transcript;
  EXPECT_EQ(
      TranscriptRows(waited),
      (std::vector<std::string>{banner, "Copyright (C) the Norvath package authors. All rights reserved.", "",
                                "NORVATH.LOG was converted by another run meanwhile; this run changed nothing."}));
  auto after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == converted) << "changed:" << SnapshotChanges(converted, after);
}

// The tester rotated its log while a run waited for it: the file the run
// holds is now NORVATH.OLD, but no converted set stands beside it. The run
// looks again from the start and converts the log now under the name.
TEST(SylvaneLocks, ALogRotatedWhileARunWaitedIsNotTakenForConverted) {
  ScratchDir dir;
  std::string rotated = LogOfKeys({1, 2, 1});
  std::string fresh = LogOfKeys({7, 8, 7, 9});
  WriteFileBytes(dir / "NORVATH.LOG", rotated);
  RunningChild run = StartHeldRun(dir, "stop:1::flock");
  fs::rename(dir / "NORVATH.LOG", dir / "NORVATH.OLD");
  WriteFileBytes(dir / "NORVATH.LOG", fresh);
  RunResult result = ContinueHeldRun(run);
  EXPECT_EQ(result.exitCode, 0) << result.transcript;
  EXPECT_EQ(TranscriptRows(result).back(), "Done!") << result.transcript;
  auto after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == Converted(upperNames, fresh)) << SnapshotChanges(Converted(upperNames, fresh), after);
}

// ---------------------------------------------------------------- the tester goes on writing

// Lines the tester appends while the run converts: those that come before
// the work files are synced are converted with the rest; those that come
// later are in the backup, which is the log's own file (or, without hard
// links, a copy that takes them in too), and the run says how many.
TEST(SylvaneConversion, LinesAppendedDuringTheRun) {
  SKIP_WHERE_DISK_DEFECT("append", "the tester's append to the log is refused, and the run finds the log shorter");
  struct Appended {
    const char* name;
    std::string plan;  // where the run is held while the lines are appended
    bool converted;
    bool emptyLog;  // the log had no line when it was counted
  };
  const Appended cases[] = {
      {"while converting", "stop:1::pwrite", true, false},
      // Held at the lock of its last work file: the conversion's looks at
      // the log's length are still to come.
      {"while converting a log counted empty", "stop:4::flock", true, true},
      {"before the switch", "stop:4::fsync", false, false},
      {"before the switch, without hard links", "without:link:EPERM;stop:5::fsync", false, false},
  };
  std::string more = LogOfKeys({0x11111111, 5, 0x22222222, 0x11111111, 0x33333333});
  for (const Appended& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = c.emptyLog ? std::string() : LogOfKeys(RandomKeys(3000, 8, 0.2));
    ScratchDir dir;
    WriteFileBytes(dir / "NORVATH.LOG", log);
    RunningChild run = StartHeldRun(dir, c.plan);
    {
      std::ofstream out(dir / "NORVATH.LOG", std::ios::binary | std::ios::app);
      out << more;
    }
    RunResult result = ContinueHeldRun(run);
    EXPECT_EQ(result.exitCode, 0) << result.transcript;
    std::vector<std::string> rows = TranscriptRows(result);
    ASSERT_GE(rows.size(), 2u);
    auto after = FolderSnapshot(dir.path());
    if (c.converted) {
      EXPECT_EQ(rows[rows.size() - 2].rfind("Started at ", 0), 0u) << result.transcript;
      EXPECT_TRUE(after == Converted(upperNames, log + more))
          << SnapshotChanges(Converted(upperNames, log + more), after);
    } else {
      EXPECT_EQ(rows[rows.size() - 2], "NORVATH.LOG: 5 lines came too late to convert; they are in NORVATH.OLD only.");
      auto wanted = Converted(upperNames, log);
      wanted["NORVATH.OLD"] = log + more;
      EXPECT_TRUE(after == wanted) << SnapshotChanges(wanted, after);
    }
    EXPECT_EQ(rows.back(), "Done!");
  }
}

// A signal in the switch waits for its end: the run says what it left and
// ends with 128 + the signal's number, the new set in place.
TEST(SylvaneConversion, ASignalInTheSwitchEndsTheRunOnceTheNewFilesAreInPlace) {
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(300, 3, 0.2));
  WriteFileBytes(dir / "NORVATH.LOG", log);
  WriteEarlierRunFiles(dir, "NORVATH");
  FaultRun fault = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(), "signal:2:TERM:rename");
  ASSERT_TRUE(fault.struck);
  EXPECT_EQ(fault.run.exitCode, 128 + SIGTERM);
  std::vector<std::string> rows = TranscriptRows(fault.run);
  ASSERT_FALSE(rows.empty());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "Stopped by a signal.");
  EXPECT_EQ(rows.back(), "NORVATH.LOG is the new log, NORVATH.OLD the old one; a signal ended the run.");
  EXPECT_TRUE(FolderSnapshot(dir.path()) == Converted(upperNames, log));
}

// Runs on logs of other base names share no file and no lock: one converts
// while the other waits at its question.
TEST(SylvaneLocks, RunsOnOtherLogsOfTheFolderGoOn) {
  ScratchDir dir;
  std::string first = LogOfKeys({1, 2, 1});
  std::string second = LogOfKeys({7, 7, 8});
  WriteFileBytes(dir / "NORVATH.LOG", first);
  WriteFileBytes(dir / "OTHER.LOG", second);
  RunningChild waiting = StartChild(SYLVANE_PATH, {"NORVATH.LOG"}, dir.path());
  RunResult other = RunSylvaneIn(dir, {"OTHER.LOG"}, "y\n");
  EXPECT_EQ(other.exitCode, 0) << other.transcript;
  EXPECT_FALSE(HasEnded(waiting, 0));
  SendKeys(waiting, "y\n");
  RunResult run = FinishChild(waiting);
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  auto wanted = Converted(upperNames, first);
  wanted.merge(Converted({"OTHER.LOG", "OTHER.OLD", "OTHER.TRE", "OTHER.DUP"}, second));
  auto after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == wanted) << "differs:" << SnapshotChanges(wanted, after);
}

// A script that answers with a carriage return and keeps its pipe open: the
// answer counts at once, the run does not wait for more input.
TEST(SylvaneConversion, CarriageReturnAnswersWithThePipeHeldOpen) {
  ScratchDir dir;
  std::string log = LogOfKeys({5, 3, 5});
  WriteFileBytes(dir / "NORVATH.LOG", log);
  RunningChild child = StartChild(SYLVANE_PATH, {"NORVATH.LOG"}, dir.path());
  SendKeys(child, "y\r");
  EXPECT_TRUE(HasEnded(child, 10000)) << "the run still waits with the answer typed";
  RunResult run = FinishChild(child);
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_EQ(rows.size(), 16u) << run.transcript;
  EXPECT_EQ(rows[4], prompt + "y");
  EXPECT_EQ(rows.back(), "Done!");
  EXPECT_TRUE(FolderSnapshot(dir.path()) == Converted(upperNames, log));
}

// ---------------------------------------------------------------- syncs

// A run syncs the three work files, the folder once the log has its second
// name and the earlier files theirs, the switch's mark, the folder again once
// the mark is made, and the folder after the last rename: seven syncs. A
// failed sync ends the run through the failure path with the folder as it
// was, an earlier run's files included: the switch is taken back. Only the
// last one comes when the log's name holds the new log already, which the
// tester may have appended to: the switch stays, the next run clears it.
TEST(SylvaneConversion, EverySyncCountsAndAFailedOneEndsTheRun) {
  SKIP_ON_FAT_DISKS("no hard links there: the log's copy has a sync of its own");
  std::string log = LogOfKeys(RandomKeys(300, 2, 0.25));
  for (int sync = 1; sync <= 8; ++sync) {
    SCOPED_TRACE("sync " + std::to_string(sync));
    ScratchDir dir;
    WriteFileBytes(dir / "NORVATH.LOG", log);
    WriteEarlierRunFiles(dir, "NORVATH");
    auto before = FolderSnapshot(dir.path());
    FaultRun fault = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(),
                                  "fail:" + std::to_string(sync) + ":EIO:fsync");
    auto after = FolderSnapshot(dir.path());
    std::vector<std::string> rows = TranscriptRows(fault.run);
    ASSERT_GE(rows.size(), 2u) << fault.run.transcript;
    if (sync == 8) {
      EXPECT_FALSE(fault.struck) << "an eighth sync";
      EXPECT_EQ(fault.run.exitCode, 0);
      EXPECT_TRUE(after == Converted(upperNames, log));
      continue;
    }
    ASSERT_TRUE(fault.struck);
    EXPECT_EQ(fault.run.exitCode, 57) << fault.run.transcript;
    EXPECT_EQ(rows.back().rfind("Error 57 at pgm-ctr:", 0), 0u) << rows.back();
    if (sync == 7) {
      EXPECT_EQ(rows[rows.size() - 2], "NORVATH.LOG is converted; the next run clears up what its switch left.");
      std::map<std::string, std::string> userSet;
      for (const std::string& name : upperNames) userSet[name] = after[name];
      EXPECT_TRUE(userSet == Converted(upperNames, log));
      continue;
    }
    EXPECT_EQ(rows[rows.size() - 2], "Conversion failed; the log is unchanged under its own name: NORVATH.LOG");
    EXPECT_TRUE(after == before) << "changed:" << SnapshotChanges(before, after);
  }
}

}  // namespace
