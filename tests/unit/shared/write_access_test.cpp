// Write access found out without changing anything: the permission bits as
// DOS's read-only attribute (no write bit is read-only for every user, the
// superuser too), the folder a new file needs, and the first missing folder
// as the host spells the part that exists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "folder_snapshot.h"
#include "harness.h"
#include "write_access.h"

namespace {

namespace fs = std::filesystem;

class WriteAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "Logs");
    fs::create_directory(dir_ / "Shut");
    WriteFileBytes(dir_ / "open.gif", "x");
    WriteFileBytes(dir_ / "shut.gif", "x");
    WriteFileBytes(dir_ / "Logs/old.log", "x");
    chmod((dir_ / "shut.gif").c_str(), 0444);
    chmod((dir_ / "Shut").c_str(), 0555);
  }
  void TearDown() override { chmod((dir_ / "Shut").c_str(), 0755); }
  ScratchDir dir_;
  WorkingDir into_{dir_.path()};
};

TEST_F(WriteAccessTest, ExistingFiles) {
  const auto before = FolderSnapshot(dir_.path());
  EXPECT_EQ(FileWriteAccess("OPEN.GIF"), WriteAccess::Allowed);
  EXPECT_EQ(FileWriteAccess("SHUT.GIF"), WriteAccess::ReadOnlyFile) << "no write bit is read-only, for root too";
  EXPECT_EQ(FileWriteAccess("LOGS\\OLD.LOG"), WriteAccess::Allowed);
  // A file that is not there is looked at as a new one.
  EXPECT_EQ(FileWriteAccess("LOGS/NEW.LOG"), WriteAccess::Allowed);
  EXPECT_EQ(FileWriteAccess("GONE/NEW.LOG"), WriteAccess::MissingFolder);
  EXPECT_EQ(FolderSnapshot(dir_.path()), before) << "nothing is created or changed";
}

TEST_F(WriteAccessTest, NewFiles) {
  const auto before = FolderSnapshot(dir_.path());
  EXPECT_EQ(NewFileAccess("NEW.LOG"), WriteAccess::Allowed);
  EXPECT_EQ(NewFileAccess("logs/new.log"), WriteAccess::Allowed);
  EXPECT_EQ(NewFileAccess("GONE\\NEW.LOG"), WriteAccess::MissingFolder);
  EXPECT_EQ(NewFileAccess("open.gif/NEW.LOG"), WriteAccess::MissingFolder) << "a file where a folder belongs";
  // The superuser may add entries to a folder without write permission.
  EXPECT_EQ(NewFileAccess("SHUT/NEW.LOG"), geteuid() == 0 ? WriteAccess::Allowed : WriteAccess::ReadOnlyFolder);
  EXPECT_EQ(FolderSnapshot(dir_.path()), before);
}

TEST_F(WriteAccessTest, ErrorNumbersAndFolders) {
  EXPECT_EQ(WriteAccessError(WriteAccess::Allowed), 0);
  EXPECT_EQ(WriteAccessError(WriteAccess::ReadOnlyFile), 75);
  EXPECT_EQ(WriteAccessError(WriteAccess::ReadOnlyDisk), 70);
  EXPECT_EQ(WriteAccessError(WriteAccess::ReadOnlyFolder), 70);
  EXPECT_EQ(WriteAccessError(WriteAccess::MissingFolder), 76);
  EXPECT_EQ(FolderPartOf("\\VAR\\LOG\\VEXLO.LOG"), "\\VAR\\LOG");
  EXPECT_EQ(FolderPartOf("/VEXLO.LOG"), "/");
  EXPECT_EQ(FolderPartOf("VEXLO.LOG"), "");
  // The part that exists as the disk spells it, the first missing folder as given.
  EXPECT_EQ(MissingFolder("LOGS/BBS/DEEP/VEXLO.LOG"), "Logs/BBS");
  EXPECT_EQ(MissingFolder("GONE\\VEXLO.LOG"), "GONE");
  EXPECT_EQ(MissingFolder("LOGS/VEXLO.LOG"), "");
  EXPECT_EQ(MissingFolder("VEXLO.LOG"), "");
}

}  // namespace
