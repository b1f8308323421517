// What an interrupted Sylvane run leaves and how the next run takes it up:
// a switch belongs to its own log, the lines the tester appends between two
// runs are never lost, a switch's mark left after it was complete is
// cleared, an undo is on the disk before its mark goes; and the conversion
// on disks without hard links, no-replace renames, mode bits or case (the
// fault build's "without" plans here, real FAT and exFAT images through
// tests/disks).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "harness.h"
#include "log_builder.h"
#include "log_reference.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

constexpr size_t lineLength = 70;
const char* const lateSentence = "came too late to convert";

// The tester's way with the log: open, append whole lines, close. (At the
// end found by a seek rather than with O_APPEND, which fusefat refuses.)
void AppendToLog(const std::string& path, const std::string& lines) {
  int f = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0) << path;
  ASSERT_GE(lseek(f, 0, SEEK_END), 0);
  ASSERT_EQ(write(f, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_EQ(close(f), 0);
}

// The transcript without the line breaks of the 80-column screen.
std::string Unwrapped(const RunResult& run) {
  std::string text;
  for (const std::string& row : run.Rows()) text += row;
  return text;
}

// fusefat refuses the tester's writes to a log that Sylvane put in place.
#define SKIP_WHERE_THE_TESTER_CANNOT_APPEND()                                                          \
  do {                                                                                                 \
    if (ScratchDiskKind() == "fat") GTEST_SKIP() << "fusefat refuses the tester's appends to the log"; \
  } while (0)

bool HoldsLine(const std::string& bytes, const std::string& line) {
  for (size_t at = 0; at + lineLength <= bytes.size(); at += lineLength) {
    if (bytes.compare(at, lineLength, line) == 0) return true;
  }
  return false;
}

std::string FileOrEmpty(const Snapshot& folder, const std::string& name) {
  auto found = folder.find(name);
  return found == folder.end() ? std::string() : found->second;
}

// The lines of an earlier conversion, so that the switch has files to replace.
void WriteEarlierRun(const ScratchDir& dir) {
  WriteFileBytes(dir / "NORVATH.OLD", LogOfKeys({1, 2, 3}));
  WriteFileBytes(dir / "NORVATH.TRE", std::string(48, '\x11'));
  WriteFileBytes(dir / "NORVATH.DUP", "");
}

// Runs the fault build on the log in `dir` (made afresh by `makeFolder`)
// with `prefix` + "crash:N::rename" for N = 1, 2, ... until a run is stopped
// at a rename after its switch's mark, the first one after it (how many
// renames come before depends on the disk: a copy's rename, a disk without
// no-replace renames). Returns that run.
FaultRun StopAtTheFirstRenameAfterTheMark(const ScratchDir& dir, const std::string& log, const std::string& mark,
                                          const std::string& prefix, const std::function<void()>& makeFolder) {
  FaultRun cut;
  for (int n = 1; n <= 12; ++n) {
    for (const std::string& name : FolderNames(dir.path())) std::remove((dir / name).c_str());
    makeFolder();
    cut =
        RunWithFault(SYLVANE_FAULTS_PATH, {log}, "y\n", dir.path(), prefix + "crash:" + std::to_string(n) + "::rename");
    if (!cut.crashed || PathExists(dir / mark)) break;
  }
  return cut;
}

// ------------------------------------------------ a switch belongs to its log

struct OtherLogCase {
  const char* name;
  std::string plan;  // what the host lacks, before the crash
  bool needsLinks;
};

void PrintTo(const OtherLogCase& c, std::ostream* out) { *out << c.name; }

class SylvaneSwitchOfAnotherLog : public ::testing::TestWithParam<OtherLogCase> {};

// A.LOG and A.TXT share every derived name. A.LOG's run is stopped dead in
// its switch; a run on A.TXT changes nothing and names the log to run on;
// that run then finishes the switch, and A.TXT keeps its own lines.
TEST_P(SylvaneSwitchOfAnotherLog, IsLeftToItsOwnLog) {
  if (GetParam().needsLinks) SKIP_ON_FAT_DISKS("no hard links there");
  ScratchDir dir;
  std::string logA = LogOfKeys(RandomKeys(30, 5, 0.2));
  std::string logT = LogOfKeys({7, 6, 5, 4, 3, 2, 1});
  FaultRun cut = StopAtTheFirstRenameAfterTheMark(dir, "A.LOG", "A.$SW", GetParam().plan, [&] {
    WriteFileBytes(dir / "A.LOG", logA);
    WriteFileBytes(dir / "A.TXT", logT);
  });
  ASSERT_TRUE(cut.crashed) << cut.run.errors;
  ASSERT_TRUE(PathExists(dir / "A.$SW")) << "the run was not stopped in its switch";
  Snapshot before = FolderSnapshot(dir.path());

  RunResult other = RunChild(SYLVANE_PATH, {"A.TXT"}, "y\n", dir.path());
  EXPECT_EQ(other.exitCode, 58) << other.transcript;
  EXPECT_NE(
      Unwrapped(other).find("A.$SW belongs to an interrupted conversion of A.LOG; run sylvane A.LOG to finish it."),
      std::string::npos)
      << other.transcript;
  Snapshot after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == before) << "changed:" << SnapshotChanges(before, after);

  RunResult own = RunChild(SYLVANE_PATH, {"A.LOG"}, "y\n", dir.path());
  EXPECT_EQ(own.exitCode, 0) << own.transcript;
  ReferenceOutput want = ReferenceConvert(logA);
  Snapshot end = FolderSnapshot(dir.path());
  Snapshot wanted = {
      {"A.LOG", want.newLog}, {"A.OLD", logA}, {"A.TRE", want.tree}, {"A.DUP", want.dups}, {"A.TXT", logT}};
  EXPECT_TRUE(end == wanted) << "differs:" << SnapshotChanges(wanted, end);
}

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneSwitchOfAnotherLog,
                         ::testing::Values(OtherLogCase{"WithHardLinks", "", true},
                                           OtherLogCase{"WithoutHardLinks", "without:link:EPERM;", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ the tester's lines

// What a faulted run and the tester's line after it must leave, once the
// next ordinary run is over: the log whole under its own name, and the
// tester's line in the new log, or in the backup with a run saying so.
std::string LossAfter(const ScratchDir& dir, const std::string& line, const FaultRun& cut, const RunResult& next) {
  std::string wrong;
  if (next.exitCode != 0) wrong += " the next run ended with " + std::to_string(next.exitCode) + ";";
  Snapshot folder = FolderSnapshot(dir.path());
  std::string log = FileOrEmpty(folder, "NORVATH.LOG");
  if (log.empty() || log.size() % lineLength != 0) wrong += " no whole log under its own name;";
  bool said = cut.run.transcript.find(lateSentence) != std::string::npos ||
              next.transcript.find(lateSentence) != std::string::npos;
  bool inLog = HoldsLine(log, line);
  bool inBackup = HoldsLine(FileOrEmpty(folder, "NORVATH.OLD"), line);
  if (!inLog && !(inBackup && said)) {
    wrong += inBackup ? " the line is in the backup only, and no run said so;" : " the tester's line is lost;";
  }
  return wrong;
}

struct AppendTable {
  const char* name;
  std::string plan;  // ":N" stands for the call number
  bool earlierRun;
};

void PrintTo(const AppendTable& c, std::ostream* out) { *out << c.name; }

class SylvaneTesterAppends : public ::testing::TestWithParam<AppendTable> {};

// The run is stopped dead (or failed) at each of its host calls in turn;
// the tester then appends a line, and the next ordinary run takes up what
// was left. Not one of the tester's lines may be lost.
TEST_P(SylvaneTesterAppends, AtEveryCallOfARunNoLineIsLost) {
  SKIP_WHERE_THE_TESTER_CANNOT_APPEND();
  const AppendTable& table = GetParam();
  std::string log = LogOfKeys(RandomKeys(120, 31, 0.25));
  std::string line = LogLine(0xA5A5F00D, 9001);
  long losses = 0;
  auto planFor = [&](long call) {
    std::string plan = table.plan;
    return plan.replace(plan.find(":N") + 1, 1, std::to_string(call));
  };
  auto attempt = [&](const std::string& plan) {
    ScratchDir dir;
    WriteFileBytes(dir / "NORVATH.LOG", log);
    if (table.earlierRun) WriteEarlierRun(dir);
    FaultRun cut = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(), plan);
    if (!cut.struck) return cut;
    AppendToLog(dir / "NORVATH.LOG", line);
    RunResult next = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
    std::string wrong = LossAfter(dir, line, cut, next);
    if (!wrong.empty()) ++losses;
    EXPECT_EQ(wrong, "") << plan << "\n" << cut.run.transcript << next.transcript;
    return cut;
  };
  long calls = RunFaultTable(planFor, attempt);
  EXPECT_GT(calls, 0);
  std::cout << "[ figures  ] " << table.name << " (" << table.plan << "): " << calls
            << " points, a line appended after each; lines lost " << losses << "\n";
}

// clang-format off
const AppendTable appendTables[] = {
    {"KilledWithHardLinks", "crash:N", true},
    {"KilledWithoutHardLinks", "without:link:EPERM;crash:N", true},
    {"KilledWithoutLinksOrModeBits", "without:link:EPERM;without:fchmod:ENOSYS;crash:N", false},
    {"FailedWithHardLinks", "fail:N:EIO", true},
    {"FailedWithoutHardLinks", "without:link:EPERM;fail:N:EIO", true},
    {"SignalledWithoutHardLinks", "without:link:EPERM;signal:N:TERM", true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneTesterAppends, ::testing::ValuesIn(appendTables),
                         [](const auto& info) { return std::string(info.param.name); });

// The runs that showed lines lost, a log emptied and a conversion left
// undone; each followed by the tester's line and an ordinary run.
struct SeenCase {
  const char* name;
  std::string plan;      // "" stops the run at the first rename after the mark, without hard links
  std::string sentence;  // what the next run says, "" for nothing special
};

void PrintTo(const SeenCase& c, std::ostream* out) { *out << c.name; }

class SylvaneSeenCut : public ::testing::TestWithParam<SeenCase> {};

TEST_P(SylvaneSeenCut, NextRunKeepsEveryLine) {
  SKIP_WHERE_THE_TESTER_CANNOT_APPEND();
  const SeenCase& c = GetParam();
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(5, 77, 0));
  std::string line = LogLine(0x5EE0BEEF, 4242);
  FaultRun cut;
  if (c.plan.empty()) {
    cut = StopAtTheFirstRenameAfterTheMark(dir, "NORVATH.LOG", "NORVATH.$SW", "without:link:EPERM;",
                                           [&] { WriteFileBytes(dir / "NORVATH.LOG", log); });
  } else {
    WriteFileBytes(dir / "NORVATH.LOG", log);
    cut = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(), c.plan);
  }
  ASSERT_TRUE(cut.struck) << cut.run.errors;
  AppendToLog(dir / "NORVATH.LOG", line);
  RunResult next = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
  EXPECT_EQ(LossAfter(dir, line, cut, next), "") << cut.run.transcript << next.transcript;
  if (!c.sentence.empty()) {
    EXPECT_NE(next.transcript.find(c.sentence), std::string::npos) << next.transcript;
  }
  // Every line of the log is in the new log, the duplicates or the backup.
  Snapshot folder = FolderSnapshot(dir.path());
  std::string all =
      FileOrEmpty(folder, "NORVATH.LOG") + FileOrEmpty(folder, "NORVATH.DUP") + FileOrEmpty(folder, "NORVATH.OLD");
  for (size_t at = 0; at < log.size(); at += lineLength) {
    EXPECT_TRUE(HoldsLine(all, log.substr(at, lineLength))) << "line " << at / lineLength + 1 << " lost";
  }
}

// clang-format off
const SeenCase seenCases[] = {
    // Killed at the backup's rename, without hard links: the line appended
    // to the old log goes to the backup before the new log takes the log's
    // name.
    {"KilledAtTheBackupsRenameWithoutLinks", "",
     "1 line came too late to convert; it is in NORVATH.OLD only."},
    // A sync fails, and the undo is killed while it copies: no half-made
    // copy ever takes a name that recovery trusts.
    {"HalfMadeCopy", "without:link:EPERM;fail:7:EIO:fsync;crash:3::copy_file_range", ""},
    // The switch was complete but its mark could not be removed: the next
    // run clears it and converts, the tester's line with the rest.
    {"MarkLeftAfterACompleteSwitch", "fail:1:EIO:unlink",
     "An interrupted run had finished its switch; its mark is cleared now."},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneSeenCut, ::testing::ValuesIn(seenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A complete switch whose mark was left: the tester's line, appended to the
// new log, is converted by the run that clears the mark.
TEST(SylvaneSwitchMark, ClearedAfterACompleteSwitchAndTheNewLinesConverted) {
  SKIP_WHERE_THE_TESTER_CANNOT_APPEND();
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(20, 3, 0.3));
  std::string line = LogLine(0x0BADCAFE, 555);
  WriteFileBytes(dir / "NORVATH.LOG", log);
  FaultRun cut = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(), "fail:1:EIO:unlink");
  ASSERT_TRUE(cut.struck);
  EXPECT_NE(cut.run.transcript.find("NORVATH.LOG is converted; the next run clears up what its switch left."),
            std::string::npos)
      << cut.run.transcript;
  ASSERT_TRUE(PathExists(dir / "NORVATH.$SW"));
  ReferenceOutput first = ReferenceConvert(log);
  AppendToLog(dir / "NORVATH.LOG", line);
  RunResult next = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
  EXPECT_EQ(next.exitCode, 0) << next.transcript;
  ReferenceOutput second = ReferenceConvert(first.newLog + line);
  Snapshot wanted = {{"NORVATH.LOG", second.newLog},
                     {"NORVATH.OLD", first.newLog + line},
                     {"NORVATH.TRE", second.tree},
                     {"NORVATH.DUP", second.dups}};
  Snapshot after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == wanted) << "differs:" << SnapshotChanges(wanted, after);
}

// ------------------------------------------------ the undo is durable

// A failed switch takes its renames back; the folder is synced after them
// and before the mark goes, so that a power cut cannot keep the mark's
// removal and lose the renames back.
TEST(SylvaneSwitchMark, UndoIsSyncedBeforeTheMarkGoes) {
  if (system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  ScratchDir traceDir;
  std::string trace = traceDir / "trace";
  std::vector<std::string> calls;
  size_t markGone = 0;
  FaultRun run;
  // The rename that fails is the first one after the mark, or a later one:
  // how many come before it depends on the disk.
  for (int n = 1; n <= 12; ++n) {
    ScratchDir dir;
    WriteFileBytes(dir / "NORVATH.LOG", LogOfKeys(RandomKeys(40, 8, 0.2)));
    WriteEarlierRun(dir);
    run = RunWithFault("/usr/bin/strace",
                       {"-f", "-qq", "-o", trace, "-e", "trace=rename,renameat,renameat2,fsync,unlink,unlinkat",
                        SYLVANE_FAULTS_PATH, "NORVATH.LOG"},
                       "y\n", dir.path(), "fail:" + std::to_string(n) + ":EIO:rename");
    std::ifstream in(trace);
    calls.clear();
    for (std::string row; std::getline(in, row);) calls.push_back(row);
    markGone = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].find("unlink") != std::string::npos && calls[i].find("$SW") != std::string::npos) markGone = i;
    }
    if (markGone < calls.size()) {
      Snapshot after = FolderSnapshot(dir.path());
      EXPECT_EQ(after.count("NORVATH.$SW"), 0u);
      EXPECT_EQ(after["NORVATH.TRE"], std::string(48, '\x11'));
      break;
    }
  }
  ASSERT_NE(run.run.exitCode, 0) << run.run.transcript;
  ASSERT_LT(markGone, calls.size()) << "no run removed a mark";
  size_t lastRename = 0;
  for (size_t i = 0; i < markGone; ++i) {
    if (calls[i].find("rename") != std::string::npos) lastRename = i;
  }
  bool synced = false;
  for (size_t i = lastRename; i < markGone; ++i) synced = synced || calls[i].find("fsync") != std::string::npos;
  std::ostringstream shown;
  for (const std::string& row : calls) shown << row << "\n";
  EXPECT_TRUE(synced) << "no sync between the renames back and the mark's removal:\n" << shown.str();
}

// ------------------------------------------------ disks without links or case

struct DiskCase {
  const char* name;
  std::string plan;  // "" runs the product build
};

void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class SylvaneOnEveryDisk : public ::testing::TestWithParam<DiskCase> {};

// Conversion after conversion, the log named in either case: every one
// works, on this disk (FAT or exFAT too, through tests/disks) and on a
// host without hard links or mode bits.
TEST_P(SylvaneOnEveryDisk, ConvertsEveryTimeInEitherCase) {
  const DiskCase& c = GetParam();
  ScratchDir dir;
  std::string log = LogOfKeys(RandomKeys(25, 12, 0.2));
  WriteFileBytes(dir / "NORVATH.LOG", log);
  std::string current = log;
  for (const char* typed : {"NORVATH.LOG", "norvath.log", "NORVATH.LOG"}) {
    SCOPED_TRACE(typed);
    RunResult run = c.plan.empty() ? RunChild(SYLVANE_PATH, {typed}, "y\n", dir.path())
                                   : RunWithFault(SYLVANE_FAULTS_PATH, {typed}, "y\n", dir.path(), c.plan).run;
    ASSERT_EQ(run.exitCode, 0) << run.transcript << run.errors;
    ReferenceOutput want = ReferenceConvert(current);
    Snapshot wanted = {
        {"NORVATH.LOG", want.newLog}, {"NORVATH.OLD", current}, {"NORVATH.TRE", want.tree}, {"NORVATH.DUP", want.dups}};
    Snapshot after = FolderSnapshot(dir.path());
    ASSERT_TRUE(after == wanted) << "differs:" << SnapshotChanges(wanted, after);
    current = want.newLog;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sylvane, SylvaneOnEveryDisk,
    ::testing::Values(DiskCase{"ThisDisk", ""}, DiskCase{"WithoutHardLinks", "without:link:EPERM"},
                      DiskCase{"WithoutLinksOrModeBits", "without:link:EPERM;without:fchmod:ENOSYS"},
                      DiskCase{"WithoutLinksModeChangesRefused", "without:link:EPERM;without:fchmod:EPERM"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two files whose names differ only in case are two logs under one DOS name.
TEST(SylvaneTwins, TwoFilesInTwoCasesAreRefused) {
  SKIP_ON_FAT_DISKS("a name in two cases is one file there");
  ScratchDir dir;
  WriteFileBytes(dir / "NORVATH.LOG", LogOfKeys({1, 2}));
  WriteFileBytes(dir / "norvath.log", LogOfKeys({3, 4}));
  Snapshot before = FolderSnapshot(dir.path());
  RunResult run = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.transcript;
  EXPECT_NE(run.transcript.find("Log file: NORVATH.LOG has a twin in another case: norvath.log!"), std::string::npos)
      << run.transcript;
  EXPECT_TRUE(FolderSnapshot(dir.path()) == before);
}

}  // namespace
