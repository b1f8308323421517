// A real Sylvane run on a log of a million lines, killed with SIGKILL at
// several moments of its run, and run again: nothing of the log may be
// lost at the moment of the kill, and the second run must end with exactly
// what one uninterrupted run leaves. Timed kills land where the run spends
// its time (reading, sorting out, writing, syncing); the fault build stops
// the run dead at each rename and each sync, the moments a timer hardly
// ever hits.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "folder_snapshot.h"
#include "harness.h"
#include "log_builder.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

// On the FUSE disk images (tests/disks) a tenth: their daemons serve the
// run's calls one at a time.
const uint32_t lineCount = ScratchDiskKind().empty() ? 1000000 : 100000;
constexpr size_t lineLength = 70;

// An order-free digest of the lines of a file: two files hold the same lines,
// each as often, when their digests are equal.
struct LineDigest {
  uint64_t sum = 0;
  uint64_t squares = 0;
  size_t lines = 0;
};

void AddLines(LineDigest& digest, std::string_view bytes) {
  for (size_t at = 0; at + lineLength <= bytes.size(); at += lineLength) {
    uint64_t h = std::hash<std::string_view>()(bytes.substr(at, lineLength));
    digest.sum += h;
    digest.squares += h * h;
    ++digest.lines;
  }
}

bool operator==(const LineDigest& a, const LineDigest& b) {
  return a.sum == b.sum && a.squares == b.squares && a.lines == b.lines;
}

class SylvaneKilled : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_ = new std::string(LogOfKeys(RandomKeys(lineCount, 2024, 0.1)));
    // One uninterrupted run gives the folder every interrupted one must end with.
    // Its work takes it up to the first rename, which makes the backup:
    // the kills are timed against that moment, not against the end of the
    // process (which a sanitizer's checks at exit make long).
    ScratchDir dir;
    WriteFileBytes(dir / "NORVATH.LOG", *log_);
    auto start = std::chrono::steady_clock::now();
    RunningChild child = StartChild(SYLVANE_PATH, {"NORVATH.LOG"}, dir.path());
    SendKeys(child, "y\n");
    while (!PathExists(dir / "NORVATH.OLD") && !HasEnded(child, 0)) usleep(1000);
    workMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    RunResult run = FinishChild(child);
    ASSERT_EQ(run.exitCode, 0) << run.transcript;
    result_ = new Snapshot(FolderSnapshot(dir.path()));
  }

  // A run after a finished one is a second conversion, of the new log; made
  // the first time a killed run turns out to have finished.
  static const Snapshot& SecondResult() {
    if (secondResult_ == nullptr) {
      ScratchDir dir;
      for (const auto& [name, bytes] : *result_) WriteFileBytes(dir / name, bytes);
      RunResult second = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
      EXPECT_EQ(second.exitCode, 0) << second.transcript;
      secondResult_ = new Snapshot(FolderSnapshot(dir.path()));
    }
    return *secondResult_;
  }
  static void TearDownTestSuite() {
    delete log_;
    delete result_;
    delete secondResult_;
  }

  // A folder with the log and an earlier run's files.
  static void MakeFolder(const ScratchDir& dir) {
    WriteFileBytes(dir / "NORVATH.LOG", *log_);
    WriteFileBytes(dir / "NORVATH.OLD", "an earlier backup");
    WriteFileBytes(dir / "NORVATH.TRE", std::string(16, '\x7f'));
    WriteFileBytes(dir / "NORVATH.DUP", "");
  }

  // What must hold right after the kill, and after the next run. A run
  // killed after its last rename had finished the conversion (what was
  // left of it, the folder's sync and the summary, loses nothing to a
  // kill, or a mark the next run clears), and the next run is a second
  // conversion. Returns where the
  // killed run was: before its renames, amid them, or finished.
  static std::string ExpectRecovered(const ScratchDir& dir) {
    Snapshot left = FolderSnapshot(dir.path());
    // A log under its own name at every moment: the old one or the new one.
    bool inPlace = left.count("NORVATH.LOG") &&
                   (left["NORVATH.LOG"] == *log_ || left["NORVATH.LOG"] == result_->at("NORVATH.LOG"));
    EXPECT_TRUE(inPlace) << "no whole log under its own name:" << SnapshotChanges(*result_, left);
    bool whole = left["NORVATH.LOG"] == *log_ || (left.count("NORVATH.OLD") && left["NORVATH.OLD"] == *log_);
    EXPECT_TRUE(whole) << "the old log is whole under neither name:" << SnapshotChanges(*result_, left);
    // A switch that was complete (its mark perhaps still there) is taken
    // up by the next run as a finished one: it clears what is left and
    // converts the new log.
    Snapshot userSet;
    for (const auto& [name, bytes] : *result_) {
      if (left.count(name)) userSet[name] = left[name];
    }
    bool finished = userSet == *result_;
    const Snapshot& wanted = finished ? SecondResult() : *result_;
    RunResult next = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
    EXPECT_EQ(next.exitCode, 0) << next.transcript;
    EXPECT_EQ(TranscriptEnd(next), "Done!") << next.transcript;
    Snapshot after = FolderSnapshot(dir.path());
    EXPECT_TRUE(after == wanted) << "differs from what the next run should leave:" << SnapshotChanges(wanted, after);
    if (finished) return "finished";
    return left.count("NORVATH.LOG") && left["NORVATH.LOG"] == *log_ ? "before the renames" : "amid the renames";
  }

  static std::string TranscriptEnd(const RunResult& run) {
    std::vector<std::string> rows = TranscriptRows(run);
    return rows.empty() ? "" : rows.back();
  }

  static std::string* log_;
  static Snapshot* result_;
  static Snapshot* secondResult_;
  static long workMs_;
};

std::string* SylvaneKilled::log_ = nullptr;
Snapshot* SylvaneKilled::result_ = nullptr;
Snapshot* SylvaneKilled::secondResult_ = nullptr;
long SylvaneKilled::workMs_ = 0;

// The whole run that the others are held against: every line of the log in
// the new log or the duplicates file, the backup the log itself.
TEST_F(SylvaneKilled, OneWholeRunKeepsEveryLine) {
  ASSERT_EQ(result_->size(), 4u);
  EXPECT_TRUE(result_->at("NORVATH.OLD") == *log_);
  LineDigest original, converted;
  AddLines(original, *log_);
  AddLines(converted, result_->at("NORVATH.LOG"));
  AddLines(converted, result_->at("NORVATH.DUP"));
  EXPECT_EQ(original.lines, size_t{lineCount});
  EXPECT_TRUE(original == converted) << "the new log and the duplicates do not hold the log's lines";
  EXPECT_GT(result_->at("NORVATH.DUP").size(), 0u);
}

TEST_F(SylvaneKilled, KilledAtMomentsOfItsRunThenRunAgain) {
  std::map<std::string, int> landed;
  for (double share : {0.02, 0.12, 0.25, 0.4, 0.55, 0.7, 0.8}) {
    long delayMs = static_cast<long>(share * static_cast<double>(workMs_));
    SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
    ScratchDir dir;
    MakeFolder(dir);
    RunningChild child = StartChild(SYLVANE_PATH, {"NORVATH.LOG"}, dir.path());
    SendKeys(child, "y\n");
    usleep(static_cast<useconds_t>(delayMs * 1000));
    SignalChild(child, SIGKILL);
    RunResult killed = FinishChild(child);
    EXPECT_TRUE(killed.exitCode == 128 + SIGKILL || killed.exitCode == 0) << killed.exitCode;
    ++landed[ExpectRecovered(dir)];
  }
  std::cout << "[ figures  ] a run of " << lineCount << " lines works " << workMs_
            << " ms up to its first rename; the kills landed";
  for (const auto& [where, count] : landed) std::cout << " " << where << ": " << count << ";";
  std::cout << "\n";
}

// Stopped dead right before each call of the switch (as the disk is, and as
// on a disk without hard links): the hard links that
// give the log its backup name and the earlier files names of their own, the
// renames of the new files over the backup, the tree, the duplicates and the
// log, and the seven syncs (the three work files, the folder before the
// switch's mark, the mark, the folder after it, the folder after the last
// rename). The log is under its own name at each of them, and the next run
// ends with one whole conversion: it finishes a switch that had begun, or
// converts afresh. Stopped at the last sync, the switch was complete but for
// its mark: the next run clears that and converts the new log.
TEST_F(SylvaneKilled, StoppedAtEachCallOfTheSwitchThenRunAgain) {
  // With hard links where the disk has them, and as on a disk without.
  for (const std::string host : {"", "without:link:EPERM;"}) {
    for (const std::string call : {"link", "rename", "fsync"}) {
      std::map<std::string, int> landed;
      std::vector<std::string> where;
      for (int n = 1;; ++n) {
        std::string plan = host + "crash:" + std::to_string(n) + "::" + call;
        SCOPED_TRACE(plan);
        ScratchDir dir;
        MakeFolder(dir);
        FaultRun fault = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(), plan);
        if (!fault.struck) break;
        EXPECT_TRUE(fault.crashed) << fault.run.errors;
        Snapshot left = FolderSnapshot(dir.path());
        ASSERT_TRUE(left.count("NORVATH.LOG")) << "no log under its own name";
        EXPECT_TRUE(left["NORVATH.LOG"] == *log_ || left["NORVATH.LOG"] == result_->at("NORVATH.LOG"));
        where.push_back(ExpectRecovered(dir));
        ++landed[where.back()];
      }
      // The switch's names are left at every one of these: none but the
      // last sync is a finished run.
      for (size_t i = 0; i < where.size(); ++i) {
        bool last = call == "fsync" && i + 1 == where.size();
        EXPECT_EQ(where[i] == "finished", last) << host << call << " " << i + 1;
      }
      std::cout << "[ figures  ] kill table " << (host.empty() ? "as the disk is" : "without hard links")
                << ", at each " << call << ": " << where.size() << " points;";
      for (const auto& [at, count] : landed) std::cout << " " << at << ": " << count << ";";
      std::cout << " the next run ended as one whole conversion after each\n";
    }
  }
}

}  // namespace
