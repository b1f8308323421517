// The fault seam itself, in-process on the fault build of the platform: a
// plan fails exactly the calls it names, with the error it names, and the
// files layer turns each into its DOS error; a crash plan kills the process
// before the call is made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "error_of.h"
#include "files.h"
#include "host_calls.h"
#include "program.h"
#include "replace_file.h"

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

}  // namespace
