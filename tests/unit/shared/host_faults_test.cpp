// The fault seam itself, in-process on the fault build of the platform: a
// plan fails exactly the calls it names, with the error it names, and the
// files layer turns each into its DOS error; a crash plan kills the process
// before the call is made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "error_of.h"
#include "files.h"
#include "folder_snapshot.h"
#include "harness.h"
#include "host_calls.h"
#include "power_cut.h"
#include "program.h"
#include "replace_file.h"
#include "second_name.h"

namespace {

namespace fs = std::filesystem;

class HostFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "host-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    ResetProgramState();
  }
  void TearDown() override {
    SetHostFaultPlan("");
    ResetProgramState();
    fs::remove_all(folder);
  }
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string folder;
};

void WriteAndSync(const std::string& path, const Text& bytes) {
  OpenFile(1, path, FileMode::Binary);
  WriteBytes(1, bytes);
  FlushFile(1);
  CloseFile(1);
}

TEST_F(HostFaults, EachErrorReachesTheFailurePathAsItsDosNumber) {
  struct Case {
    const char* plan;
    int error;
  } cases[] = {
      {"fail:1:ENOSPC:pwrite", 61},
      {"fail:1:EIO:pwrite", 57},
      {"fail:1:EIO:fsync", 57},
      {"fail:1:ENOSPC:fsync", 61},
      // A refused open is tried again write-only and read-only (a read-only
      // file still opens), so every open must fail.
      {"fail:1+:EACCES:open", 70},
      {"fail:1:EIO:close", 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    ResetProgramState();
    SetHostFaultPlan(c.plan);
    EXPECT_EQ(ErrorOf([&] { WriteAndSync(Path("A.BIN"), "abc"); }), c.error);
    CloseAllFiles();
  }
}

// Both ways of putting one file in another's place read a refused rename
// through the one host error table, and neither changes a file.
TEST_F(HostFaults, ARefusedRenameIsTheSameErrorWhicheverWayItReplaces) {
  struct Case {
    const char* error;
    int dosError;
  } cases[] = {{"EPERM", 75}, {"EACCES", 75}, {"EROFS", 70}, {"EXDEV", 74}, {"ENOSPC", 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    WriteAndSync(Path("NEW.BIN"), "new");
    WriteAndSync(Path("OLD.BIN"), "old");
    const std::string plan = std::string("fail:1:") + c.error + ":rename";
    SetHostFaultPlan(plan);
    EXPECT_EQ(ErrorOf([&] { ReplaceFile(Path("NEW.BIN"), Path("OLD.BIN")); }), c.dosError);
    SetHostFaultPlan(plan);
    EXPECT_EQ(ErrorOf([&] { MoveOver(Path("NEW.BIN"), Path("OLD.BIN")); }), c.dosError);
    SetHostFaultPlan("");
    EXPECT_EQ(Bytes("NEW.BIN"), "new");
    EXPECT_EQ(Bytes("OLD.BIN"), "old");
  }
}

TEST_F(HostFaults, CountsOnlyTheNamedCallsAndFailsFromTheNthOnwards) {
  SetHostFaultPlan("fail:2+:EIO:pwrite");
  OpenFile(1, Path("B.BIN"), FileMode::Binary);
  WriteBytes(1, "first");
  EXPECT_EQ(ErrorOf([] { WriteBytes(1, "second"); }), 57);
  EXPECT_EQ(ErrorOf([] { WriteBytes(1, "third"); }), 57);
  // Calls of other kinds go through.
  EXPECT_EQ(ErrorOf([] { FlushFile(1); }), 0);
  CloseFile(1);
  EXPECT_EQ(Bytes("B.BIN"), "first");
  EXPECT_EQ(HostCallCount(), 3);
}

TEST_F(HostFaults, CountModeFailsNothing) {
  SetHostFaultPlan("count");
  WriteAndSync(Path("C.BIN"), "xyz");
  EXPECT_EQ(Bytes("C.BIN"), "xyz");
  // open, fstat, pwrite, fsync, close at least.
  EXPECT_GE(HostCallCount(), 5);
}

TEST_F(HostFaults, ACrashPlanKillsTheProcessBeforeTheCall) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetHostFaultPlan("crash:1:EIO:pwrite");
    try {
      OpenFile(1, Path("D.BIN"), FileMode::Binary);
      WriteBytes(1, "never");
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The file was created, the write never made.
  EXPECT_TRUE(fs::exists(Path("D.BIN")));
  EXPECT_EQ(Bytes("D.BIN"), "");
}

// A signal plan raises the signal at the call and lets the call through: the
// run ends at the next file operation outside a change, as after a real one.
TEST_F(HostFaults, ASignalPlanRaisesTheSignalAndMakesTheCall) {
  struct sigaction noted {
  }, previous{};
  static volatile sig_atomic_t seen = 0;
  noted.sa_handler = [](int number) { seen = number; };
  sigemptyset(&noted.sa_mask);
  sigaction(SIGHUP, &noted, &previous);
  seen = 0;
  SetHostFaultPlan("signal:1:HUP:pwrite");
  WriteAndSync(Path("S.BIN"), "made");
  sigaction(SIGHUP, &previous, nullptr);
  EXPECT_EQ(seen, SIGHUP);
  EXPECT_EQ(Bytes("S.BIN"), "made");
}

// A host without a kind of call: every one fails, uncounted, while another
// plan joined with ";" counts the rest as if on its own.
TEST_F(HostFaults, AHostWithoutACallBesideAPlanOfItsOwn) {
  SetHostFaultPlan("without:link:EPERM;fail:2:EIO:pwrite");
  WriteAndSync(Path("E.BIN"), "e");
  EXPECT_FALSE(LinkFile(Path("E.BIN"), Path("E2.BIN")));
  EXPECT_FALSE(LinkFile(Path("E.BIN"), Path("E2.BIN")));
  EXPECT_FALSE(fs::exists(Path("E2.BIN")));
  OpenFile(1, Path("F.BIN"), FileMode::Binary);
  EXPECT_EQ(ErrorOf([] { WriteBytes(1, "second pwrite"); }), 57);
  CloseAllFiles();
}

// A second name is a hard link where there can be one, else a copy on the
// disk with the same bytes and permissions; the kernel's copy refused
// (ENOSYS: an old kernel) is done by reads and writes. A taken name is 58.
TEST_F(HostFaults, SecondNamesAreLinksOrCopies) {
  const std::string bytes(3 * 1024 * 1024 + 17, 'q');
  WriteAndSync(Path("G.BIN"), bytes);
  fs::permissions(Path("G.BIN"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SetHostFaultPlan("");
  EXPECT_TRUE(LinkFile(Path("G.BIN"), Path("G.LNK")));
  EXPECT_EQ(fs::hard_link_count(Path("G.BIN")), 2u);
  EXPECT_EQ(ErrorOf([&] { LinkFile(Path("G.BIN"), Path("g.lnk")); }), 58);
  for (const char* plan : {"", "without:copy_file_range:ENOSYS"}) {
    SCOPED_TRACE(plan);
    fs::remove(Path("G.CPY"));
    SetHostFaultPlan(plan);
    EXPECT_EQ(CopyFile(Path("G.BIN"), Path("G.CPY")), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(Bytes("G.CPY") == bytes);
    EXPECT_EQ(fs::status(Path("G.CPY")).permissions(), fs::status(Path("G.BIN")).permissions());
    EXPECT_EQ(fs::hard_link_count(Path("G.CPY")), 1u);
  }
  // A copy that fails on the way leaves nothing under the new name.
  fs::remove(Path("G.CPY"));
  SetHostFaultPlan("fail:1:ENOSPC:fsync");
  EXPECT_EQ(ErrorOf([&] { CopyFile(Path("G.BIN"), Path("G.CPY")); }), 61);
  EXPECT_FALSE(fs::exists(Path("G.CPY")));
}

// The record of the changing calls, replayed by the power-cut model with
// nothing lost, is the folder as the calls left it: writes, kernel copies
// and copies by reads and writes, links, renames, removals. A skipped sync
// is not made (a sync of no file at all reports success) and is not in the
// record, so the model may lose what it should have kept.
TEST_F(HostFaults, TheRecordReplaysToTheFolderAndLeavesASkippedSyncOut) {
  std::string record = folder + ".record";
  RecordHostCallsTo(record.c_str());
  const std::string bytes(2 * 4096 + 100, 'r');
  WriteAndSync(Path("A.BIN"), bytes);
  CopyFile(Path("A.BIN"), Path("C.BIN"));
  SetHostFaultPlan("without:copy_file_range:ENOSYS");
  CopyFile(Path("A.BIN"), Path("D.BIN"));
  SetHostFaultPlan("");
  EXPECT_TRUE(LinkFile(Path("A.BIN"), Path("L.BIN")));
  MoveOver(Path("C.BIN"), Path("E.BIN"));
  DeleteFiles(Path("L.BIN"));
  OpenFile(1, Path("A.BIN"), FileMode::Binary);
  SetPosition(1, 4000);
  WriteBytes(1, "over two pages");
  CloseFile(1);
  SyncFolder(Path("A.BIN"));
  SetHostFaultPlan("skip:1::fsync");
  EXPECT_EQ(HostFsync(-1), 0);
  SetHostFaultPlan("skip:1::fsync");
  WriteAndSync(Path("B.BIN"), "never synced");
  SetHostFaultPlan("");
  RecordHostCallsTo("");

  std::vector<CutPoint> points = PowerCutPoints(ReadFileBytes(record), folder, {}, PowerCutBudget{});
  fs::remove(record);
  ASSERT_GE(points.size(), 2u);
  const std::vector<CutState>& atEnd = points.back().states;
  EXPECT_TRUE(atEnd[1].files == FolderSnapshot(folder)) << SnapshotChanges(FolderSnapshot(folder), atEnd[1].files);
  bool bLost = false;
  for (const CutState& state : atEnd) {
    EXPECT_EQ(state.files.at("D.BIN"), bytes);
    auto b = state.files.find("B.BIN");
    bLost = bLost || (b != state.files.end() && b->second.empty());
  }
  EXPECT_TRUE(bLost) << "the skipped sync kept B.BIN's bytes";
}

}  // namespace
