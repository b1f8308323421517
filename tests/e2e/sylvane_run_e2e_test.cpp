// Sylvane run as a program: the answer on standard input, the screen
// transcript on standard output, the log, backup, tree and duplicates files
// on disk, checked against the line-by-line conversion on disk.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "harness.h"
#include "held_child.h"
#include "log_builder.h"
#include "log_reference.h"

namespace {

namespace fs = std::filesystem;

const std::string banner = "Sylvane 1.2, Norvath 4.0 Log Conversion Utility";
const std::string prompt = "Do you want to proceed (y/N)? ";

std::vector<std::string> TranscriptRows(const RunResult& run) {
  std::vector<std::string> rows = run.Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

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

const std::vector<std::string> upToPrompt = {
    banner, "Copyright (C) the Norvath package authors. All rights reserved.", "",
    "Old LOG file: NORVATH.LOG, ( 3  lines, Approx.   0.00 minute(s))"};

std::vector<std::string> Answered(const std::string& answer) {
  std::vector<std::string> rows = upToPrompt;
  std::string row = prompt + answer;
  row.erase(row.find_last_not_of(' ') + 1);
  rows.push_back(row);
  return rows;
}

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
  ASSERT_EQ(rows.size(), 16u) << run.transcript;
  ExpectTimesRow(rows[14]);
  rows[14] = "(times)";
  std::vector<std::string> want = {
      banner,
      "Copyright (C) the Norvath package authors. All rights reserved.",
      "",
      "Old LOG file: NORVATH.LOG, ( 10  lines, Approx.   0.01 minute(s))",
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
  bool leftovers;         // an earlier run's .OLD, .TRE and .DUP lie there
};

const NamedRun namedRuns[] = {
    {"NameWithoutDot", "log", "LOG", "LOG", "LOG", {7, 7, 1}, false},
    {"DotSlashName", "./norvath.log", "NORVATH.LOG", "NORVATH", "./NORVATH", {7, 8, 7}, false},
    {"FolderWithDot", "logs.d/norvath.log", "LOGS.D/NORVATH.LOG", "LOGS.D/NORVATH", "LOGS.D/NORVATH", {2, 1, 2}, false},
    {"EarlierRunLeftovers", "NORVATH.LOG", "NORVATH.LOG", "NORVATH", "NORVATH", RandomKeys(3000, 11, 0.2), true},
    {"AscendingLog", "NORVATH.LOG", "NORVATH.LOG", "NORVATH", "NORVATH", AscendingKeys(1000, 0), false},
};

void PrintTo(const NamedRun& c, std::ostream* out) { *out << c.name; }

class SylvaneNames : public ::testing::TestWithParam<NamedRun> {};

TEST_P(SylvaneNames, NewFilesBesideTheLog) {
  const NamedRun& c = GetParam();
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
  for (const char* extension : {".OLD", ".TRE", ".DUP"}) before.erase(c.base + extension), after.erase(c.base + extension);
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
  ScratchDir dir;
  const off_t length = off_t{70} << 32;
  int fd = ::open((dir / "HUGE.LOG").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, length), 0);
  ::close(fd);
  RunResult run = RunSylvaneIn(dir, {"huge.log"}, "y\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(TranscriptRows(run), std::vector<std::string>{"Log file: HUGE.LOG has more lines than Sylvane can number!"});
  EXPECT_EQ(fs::file_size(dir / "HUGE.LOG"), static_cast<uintmax_t>(length));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Logs with no whole line or one whole line: the bytes past the last whole
// line stay in the backup only.
TEST(SylvaneConversion, ShortLogs) {
  struct Short {
    size_t length;
    std::string lineCountText;
    std::string progressRow;
  };
  const Short cases[] = {
      {0, " 0 ", ""},
      {69, " 0 ", ""},
      {139, " 1 ", "Working on line:  1"},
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
    ASSERT_EQ(rows.size(), 14u) << run.transcript;
    EXPECT_EQ(rows[3], "Old LOG file: NORVATH.LOG, (" + c.lineCountText + " lines, Approx.   0.00 minute(s))");
    // No duplicates: the summary follows the progress row at once.
    EXPECT_EQ(rows[10], c.progressRow);
    EXPECT_EQ(rows[11], "Worst case:  0  disk accesses.");
    ExpectTimesRow(rows[12]);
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
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "Conversion failed; the log is unchanged under its own name: NORVATH.LOG");
    EXPECT_EQ(rows.back().rfind("Error 61 at pgm-ctr:", 0), 0u) << rows.back();
  }
}

}  // namespace
