// Pradel writing over an existing configuration when the host fails it:
// every host call of the run failed in turn and, in a second pass, the
// process killed at it. After each run the configuration is exactly the old
// or exactly the new one with the old owner and permissions, a failed run
// never ends with exit 0, and a normal run afterwards finds nothing in its
// way. Then single faults whose outcome is fixed, and a second run meeting
// a run that holds the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Yes to the first question, two nodes, every other answer left as shown.
const std::string keys = "y\r" + std::string(9, '\r') + "2\rnode1\rnode2\r\r";
const std::string newText = "/A/M:0X0X0/R:1/T:1\r\nNODE1\r\nNODE2\r\n";
// Kept by hand: nothing like what Pradel writes, so it cannot pass for a leftover.
const std::string oldText = "; the board's own settings\r\n/L:C:\\LOG/M:640X480X16\r\n";
constexpr mode_t oldMode = 0640;
constexpr uid_t boardUser = 4242;
constexpr gid_t boardGroup = 4343;
const std::string writing = "Writing Configuration file....";

// The board's configuration: owned by the board's user where the test may
// give files away (as root), readable by its group only.
void WriteOldConfiguration(const ScratchDir& dir) {
  std::string path = dir / "NORVATH.CFG";
  WriteFileBytes(path, oldText);
  // FAT and exFAT keep no owners and no mode bits: the file is as the disk makes it.
  if (!ScratchDiskKind().empty()) return;
  ASSERT_EQ(chmod(path.c_str(), oldMode), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), boardUser, boardGroup), 0);
  }
}

// The configuration as it must be after any run: old or new, whole, with
// the board's owner and permissions. False when it is not.
bool ExpectWholeConfiguration(const ScratchDir& dir, const std::string& plan, bool* isNew) {
  std::string path = dir / "NORVATH.CFG";
  struct stat facts {};
  if (lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ADD_FAILURE() << plan << ": the configuration is gone or no plain file";
    return false;
  }
  std::string bytes = ReadFileBytes(path);
  *isNew = bytes == newText;
  bool whole = bytes == oldText || bytes == newText;
  EXPECT_TRUE(whole) << plan << ": damaged configuration\n" << bytes;
  bool kept =
      !ScratchDiskKind().empty() || ((facts.st_mode & 07777) == oldMode &&
                                     (geteuid() != 0 || (facts.st_uid == boardUser && facts.st_gid == boardGroup)));
  EXPECT_TRUE(kept) << plan << ": mode " << std::oct << (facts.st_mode & 07777) << std::dec << ", owner "
                    << facts.st_uid << ":" << facts.st_gid;
  return whole && kept;
}

struct TableFigures {
  long runs = 0;
  long failedWithOld = 0;
  long failedWithNew = 0;
  long crashedWithOld = 0;
  long crashedWithNew = 0;
  long leftTemporary = 0;  // runs after which a temporary file was there for the next run to clear
  long damaged = 0;
};

// One row of the table: the faulty run, what it left, then a normal run.
FaultRun Attempt(const std::string& plan, TableFigures& figures) {
  ScratchDir dir;
  WriteOldConfiguration(dir);
  FaultRun fault = RunWithFault(PRADEL_FAULTS_PATH, {}, keys, dir.path(), plan);
  if (!fault.struck) return fault;
  ++figures.runs;
  bool isNew = false;
  bool whole = ExpectWholeConfiguration(dir, plan, &isNew);
  if (fault.crashed) {
    ++(isNew ? figures.crashedWithNew : figures.crashedWithOld);
  } else if (fault.run.exitCode == 0) {
    // The program coped with the failure: then all of it must be done.
    EXPECT_TRUE(isNew) << plan << ": exit 0 with the old configuration\n" << fault.run.transcript;
  } else {
    ++(isNew ? figures.failedWithNew : figures.failedWithOld);
    // Through the failure path, or (a failed transcript write) said on standard error.
    std::vector<std::string> rows = TranscriptRows(fault.run);
    bool reported = (!rows.empty() && rows.back().rfind("Error ", 0) == 0) ||
                    fault.run.errors.find("cannot write to standard output") != std::string::npos;
    EXPECT_TRUE(reported) << plan << "\n" << fault.run.transcript << fault.run.errors;
  }
  if (FolderNames(dir.path()) != std::vector<std::string>{"NORVATH.CFG"}) ++figures.leftTemporary;

  // Whatever the faulty run left must not stand in a normal run's way.
  RunResult next = RunChild(PRADEL_PATH, {}, keys, dir.path());
  EXPECT_EQ(next.exitCode, 0) << plan << ": the next run failed\n" << next.transcript;
  whole = ExpectWholeConfiguration(dir, plan + ", next run", &isNew) && whole;
  EXPECT_TRUE(isNew) << plan;
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"}) << plan << ": left after the next run";
  if (!whole) ++figures.damaged;
  return fault;
}

void Report(const char* pass, long calls, const TableFigures& figures) {
  std::cout << "fault table, " << pass << ": " << calls << " host calls struck; failed runs keeping the old file "
            << figures.failedWithOld << ", failed after the new one was in place " << figures.failedWithNew
            << "; crashes with the old file " << figures.crashedWithOld << ", with the new one "
            << figures.crashedWithNew << "; temporary files left for the next run " << figures.leftTemporary
            << "; files damaged or lost " << figures.damaged << "\n";
}

struct FaultPass {
  const char* name;
  const char* planStart;  // the plan is planStart + N + planEnd
  const char* planEnd;
  bool crashes;
  long fewestCalls;  // a run over an existing file makes more; fewer means the seam missed them
};

void PrintTo(const FaultPass& c, std::ostream* os) { *os << c.name; }

class PradelFaultTable : public testing::TestWithParam<FaultPass> {};

const FaultPass faultPasses[] = {
    {"every call failing with EIO", "fail:", ":EIO", false, 30},
    {"every write and sync failing with ENOSPC", "fail:", ":ENOSPC:write,pwrite,fsync", false, 4},
    {"a crash at every call", "crash:", "", true, 30},
};

INSTANTIATE_TEST_SUITE_P(Passes, PradelFaultTable, testing::ValuesIn(faultPasses));

TEST_P(PradelFaultTable, ConfigurationIsOldOrNewAndNothingBlocksTheNextRun) {
  const FaultPass& pass = GetParam();
  TableFigures figures;
  long calls = RunFaultTable([&](long n) { return pass.planStart + std::to_string(n) + pass.planEnd; },
                             [&](const std::string& plan) { return Attempt(plan, figures); });
  Report(pass.name, calls, figures);
  EXPECT_GE(calls, pass.fewestCalls);
  EXPECT_EQ(figures.damaged, 0);
  if (pass.crashes) {
    EXPECT_EQ(figures.crashedWithOld + figures.crashedWithNew, calls);
  }
}

// Single faults whose outcome is fixed: the run ends through the failure
// path with the error as exit code, and the name holds what it held before.
struct OneFault {
  const char* what;
  const char* plan;
  bool oldThere;
  int exitCode;
  std::string message;  // the row before the error; "" for none
};

void PrintTo(const OneFault& c, std::ostream* os) { *os << c.what; }

class PradelOneFault : public testing::TestWithParam<OneFault> {};

const OneFault oneFaults[] = {
    {"the temporary file's sync fails (EIO)", "fail:1:EIO:fsync", true, 57, ""},
    {"the temporary file's sync finds the disk full", "fail:1:ENOSPC:fsync", true, 61,
     "The disk holding PRADEL00.TMP is full."},
    {"the temporary file's write finds the disk full", "fail:1:ENOSPC:write", true, 61, ""},
    {"the rename fails", "fail:1:EIO:rename", true, 57, ""},
    {"the copy of the old mode fails", "fail:1:EIO:fchmod", true, 57, ""},
    {"the folder's sync fails", "fail:2:EIO:fsync", true, 57,
     "NORVATH.CFG: the disk did not confirm the change; the old file is back."},
    {"the folder's sync fails for a new file", "fail:2:EIO:fsync", false, 57,
     "NORVATH.CFG: the disk did not confirm the change; the new file is gone again."},
};

INSTANTIATE_TEST_SUITE_P(Faults, PradelOneFault, testing::ValuesIn(oneFaults));

TEST_P(PradelOneFault, EndsThroughTheFailurePathWithTheOldFileKept) {
  const OneFault& c = GetParam();
  ScratchDir dir;
  if (c.oldThere) WriteOldConfiguration(dir);
  FaultRun fault = RunWithFault(PRADEL_FAULTS_PATH, {}, keys, dir.path(), c.plan);
  ASSERT_TRUE(fault.struck) << fault.run.errors;
  EXPECT_EQ(fault.run.exitCode, c.exitCode) << fault.run.transcript;
  std::vector<std::string> rows = TranscriptRows(fault.run);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows.back().rfind("Error " + std::to_string(c.exitCode) + " at pgm-ctr: ", 0), 0u) << fault.run.transcript;
  EXPECT_EQ(rows[rows.size() - 2], c.message.empty() ? writing : c.message) << fault.run.transcript;
  if (c.oldThere) {
    bool isNew = true;
    ExpectWholeConfiguration(dir, c.plan, &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
  } else {
    EXPECT_TRUE(FolderNames(dir.path()).empty());
  }
}

// A disk that keeps no mode bits refuses the copy of the old mode (fusefat
// answers ENOSYS, FAT drivers EPERM): the configuration is replaced all the
// same, with the bits the disk gives the new file.
TEST(PradelModeRefused, TheConfigurationIsReplacedAllTheSame) {
  for (const char* plan : {"fail:1:ENOSYS:fchmod", "fail:1:EPERM:fchmod", "fail:1:ENOTSUP:fchmod"}) {
    SCOPED_TRACE(plan);
    ScratchDir dir;
    WriteOldConfiguration(dir);
    FaultRun fault = RunWithFault(PRADEL_FAULTS_PATH, {}, keys, dir.path(), plan);
    ASSERT_TRUE(fault.struck) << fault.run.errors;
    EXPECT_EQ(fault.run.exitCode, 0) << fault.run.transcript;
    EXPECT_EQ(TranscriptRows(fault.run).back(), writing) << fault.run.transcript;
    EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), newText);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
  }
}

// Killed at the rename: the new text lies complete and synced in a
// temporary file beside the file the name leads to, the configuration is
// untouched, and the next run clears the leftover.
TEST(PradelCrash, AtTheRenameLeavesTheWholeNewTextBesideTheLinkedFile) {
  SKIP_ON_FAT_DISKS("no symbolic links there");
  ScratchDir root;
  fs::create_directory(root / "WORK");
  fs::create_directory(root / "OUT");
  WriteFileBytes(root / "OUT/REAL.CFG", oldText);
  fs::create_symlink("../OUT/REAL.CFG", root / "WORK/NORVATH.CFG");
  FaultRun fault = RunWithFault(PRADEL_FAULTS_PATH, {}, keys, root / "WORK", "crash:1::rename");
  ASSERT_TRUE(fault.crashed) << fault.run.errors;
  EXPECT_EQ(FolderNames(root / "OUT"), (std::vector<std::string>{"PRADEL00.TMP", "REAL.CFG"}));
  EXPECT_EQ(ReadFileBytes(root / "OUT/PRADEL00.TMP"), newText);
  EXPECT_EQ(ReadFileBytes(root / "OUT/REAL.CFG"), oldText);
  EXPECT_EQ(FolderNames(root / "WORK"), std::vector<std::string>{"NORVATH.CFG"});

  RunResult next = RunChild(PRADEL_PATH, {}, keys, root / "WORK");
  ASSERT_EQ(next.exitCode, 0) << next.transcript;
  EXPECT_EQ(FolderNames(root / "OUT"), std::vector<std::string>{"REAL.CFG"});
  EXPECT_EQ(ReadFileBytes(root / "OUT/REAL.CFG"), newText);
  EXPECT_TRUE(fs::is_symlink(root / "WORK/NORVATH.CFG"));
}

// ---------------------------------------------------------------- one run per file

// Another run's hold on the configuration, as this test's own lock.
int HoldLock(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST(PradelLock, ASecondRunWaitsThenRefusesAndTouchesNothing) {
  ScratchDir dir;
  WriteOldConfiguration(dir);
  int held = HoldLock(dir / "NORVATH.CFG");
  RunResult run = RunChild(PRADEL_PATH, {}, keys, dir.path());
  close(held);
  EXPECT_EQ(run.exitCode, 70) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 3], writing);
  EXPECT_EQ(rows[rows.size() - 2], "NORVATH.CFG is being changed by another run; try again later.");
  EXPECT_EQ(rows.back(), "Error 70 at pgm-ctr: 402");
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), oldText);
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

TEST(PradelLock, ARunThatEndsWithinTheWaitLetsTheSecondOneThrough) {
  ScratchDir dir;
  WriteOldConfiguration(dir);
  int held = HoldLock(dir / "NORVATH.CFG");
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(held);
  });
  RunResult run = RunChild(PRADEL_PATH, {}, keys, dir.path());
  release.join();
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), newText);
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

}  // namespace
