// One Vexlo run per picture at a time, and every wait ends on a signal. Two
// runs started on one picture at the same moment: one brands it, the other
// ends with its message and exit code 70 without touching it. A run that
// waits for the lock, or for a key, ends at once with 128 + the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "child_process.h"
#include "gif_builder.h"
#include "harness.h"

namespace {

const std::string keys = "HELLO\x1b\r";
const std::string lockedLine = "PIC.GIF is being changed by another run; try again later.";
const std::map<std::string, std::string> board{{"VEXLO_BOARD", "Lock Board"}};
const GifBytes picture = SimpleGif(4, 2, "GIF87a");

// The picture as one run on its own brands it today.
GifBytes BrandedByOneRun(const GifBytes& upload) {
  ScratchDir alone;
  WriteFileBytes(alone / "PIC.GIF", upload);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif"}, keys, alone.path(), board);
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  return ReadFileBytes(alone / "PIC.GIF");
}

void ExpectLockedOut(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 70) << run.transcript << run.errors;
  std::vector<std::string> rows = run.Rows();
  ASSERT_EQ(rows.size(), 4u) << run.transcript;
  EXPECT_EQ(rows[2], lockedLine);
  EXPECT_EQ(rows[3], "Error 70 at pgm-ctr: 300");
}

// Both runs start together with their keys held back: whichever locks the
// picture first waits at the description for its keys, so the other must
// meet the lock. Then both get their keys (the one that gave up has gone).
TEST(VexloTwoRuns, OneBrandsTheOtherGivesUpTouchingNothing) {
  // Seen on the FAT image only, in 2 of 15 runs of this case: the second run
  // took the lock the first held and read the picture as the first cut it
  // ("Invalid Header!"). The daemon's defect has no probe yet; exFAT runs it.
  if (ScratchDiskKind() == "fat")
    GTEST_SKIP() << "fat disk: fusefat at times lets two runs hold the picture's lock at once";
  const GifBytes upload = picture + "JUNK";
  const GifBytes once = BrandedByOneRun(upload);
  for (int round = 0; round < 3; ++round) {
    ScratchDir dir;
    WriteFileBytes(dir / "PIC.GIF", upload);
    RunningChild first = StartChild(VEXLO_PATH, {"pic.gif"}, dir.path(), board);
    RunningChild second = StartChild(VEXLO_PATH, {"pic.gif"}, dir.path(), board);
    ASSERT_TRUE(WaitUntil([&] { return !ChildRunning(first) || !ChildRunning(second); }, 20000));
    SendKeys(first, keys);
    SendKeys(second, keys);
    RunResult a = FinishChild(first);
    RunResult b = FinishChild(second);
    const RunResult& winner = a.exitCode == 0 ? a : b;
    const RunResult& loser = a.exitCode == 0 ? b : a;
    EXPECT_EQ(winner.exitCode, 0) << a.transcript << b.transcript;
    EXPECT_NE(winner.transcript.find("Branding PIC.GIF...Succesful!"), std::string::npos) << winner.transcript;
    ExpectLockedOut(loser);
    EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), once) << "round " << round;
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"PIC.GIF"});
  }
}

// The test holds the lock itself, as another run would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { close(fd_); }

 private:
  int fd_;
};

TEST(VexloLock, ReadOnlyPictureIsLockedToo) {
  SKIP_WHERE_DISK_DEFECT("chmod", "the picture is made read-only and its folder open to an ordinary user");
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", picture);
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "PIC.GIF").c_str(), 0444);
  HeldLock held(dir / "PIC.GIF");
  RunResult run = geteuid() != 0 ? RunChild(VEXLO_PATH, {"pic.gif"}, keys, dir.path())
                                 : RunChild("/usr/bin/setpriv",
                                            {"--reuid=65534", "--regid=65534", "--clear-groups", VEXLO_PATH, "pic.gif"},
                                            keys, dir.path());
  ExpectLockedOut(run);
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture);
}

// /CRC changes nothing and takes no lock.
TEST(VexloLock, CrcOnlyRunsBesideAHeldLock) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", picture);
  HeldLock held(dir / "PIC.GIF");
  RunResult run = RunChild(VEXLO_PATH, {"/crc", "pic.gif"}, "", dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  ASSERT_GE(run.Rows().size(), 4u);
  EXPECT_EQ(run.Rows()[3], "CRC-32 for PIC.GIF is " + ReferenceCrcText(picture) + "H");
}

struct SignalCase {
  const char* name;
  int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class VexloWaitSignal : public testing::TestWithParam<SignalCase> {};

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The lock wait lasts about a second; the signal, sent well inside it,
// ends the run at once and not with the lock's error.
TEST_P(VexloWaitSignal, EndsTheWaitForTheLock) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", picture);
  HeldLock held(dir / "PIC.GIF");
  RunningChild run = StartChild(VEXLO_PATH, {"pic.gif"}, dir.path());
  SendKeys(run, keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Clock::time_point signalled = Clock::now();
  SignalChild(run, GetParam().signalNumber);
  RunResult result = FinishChild(run);
  EXPECT_EQ(result.exitCode, 128 + GetParam().signalNumber) << result.transcript << result.errors;
  EXPECT_LT(MillisecondsSince(signalled), 500);
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture);
}

// The run has cut the bytes after the trailer and waits at the description
// for a key that never comes: the signal ends it there, the picture cut and
// not branded. Once with the input still open, once with the input ending
// right after the signal, as when a line hangs up.
TEST_P(VexloWaitSignal, EndsTheWaitForAKey) {
  for (bool inputEndsToo : {false, true}) {
    ScratchDir dir;
    WriteFileBytes(dir / "PIC.GIF", picture + "JUNK");
    RunningChild run = StartChild(VEXLO_PATH, {"pic.gif"}, dir.path());
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::file_size(dir / "PIC.GIF") == picture.size(); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Clock::time_point signalled = Clock::now();
    SignalChild(run, GetParam().signalNumber);
    if (inputEndsToo) CloseKeys(run);
    EXPECT_TRUE(WaitUntil([&] { return !ChildRunning(run); }, 1000)) << "the signal did not end the wait";
    RunResult result = FinishChild(run);
    EXPECT_EQ(result.exitCode, 128 + GetParam().signalNumber)
        << (inputEndsToo ? "input ended too\n" : "") << result.transcript << result.errors;
    EXPECT_LT(MillisecondsSince(signalled), 1000);
    EXPECT_NE(result.transcript.find("Xtra Bytes: 4 bytes Trimmed"), std::string::npos) << result.transcript;
    EXPECT_EQ(result.transcript.find("Branding"), std::string::npos) << result.transcript;
    EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture);
  }
}

// The /X name is a pipe that no program holds open: Vexlo refuses it
// without opening it for a reader that never comes, so there is no wait for
// a signal to end. Should it wait all the same, the signal must end it as
// any wait (128 + n), never as a device error.
TEST_P(VexloWaitSignal, NoWaitAtTheOpenOfAPipeNamedForX) {
  SKIP_ON_FAT_DISKS("no pipes there");
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", picture + "JUNK");
  ASSERT_EQ(mkfifo((dir / "NOTES.TXT").c_str(), 0644), 0);
  RunningChild run = StartChild(VEXLO_PATH, {"pic.gif", "/x:notes.txt"}, dir.path());
  SendKeys(run, keys);
  bool endedAlone = HasEnded(run, 2000);
  SignalChild(run, GetParam().signalNumber);
  RunResult result = FinishChild(run);
  EXPECT_TRUE(endedAlone) << "waited at the open; ended with " << result.exitCode;
  EXPECT_EQ(result.exitCode, endedAlone ? 75 : 128 + GetParam().signalNumber) << result.transcript << result.errors;
  EXPECT_NE(result.transcript.find("The extract file NOTES.TXT is a device or a pipe, not a file."), std::string::npos)
      << result.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture + "JUNK");
  EXPECT_EQ(std::filesystem::symlink_status(dir / "NOTES.TXT").type(), std::filesystem::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(Signals, VexloWaitSignal,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
