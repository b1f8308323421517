// Each program's run cut by a power failure at every moment: the fault build
// records the run's changing host calls (HOST_RECORD), the model rebuilds the
// folders a cut may leave at each of them (power_cut.h), and on each one the
// next ordinary run must find the user's data whole: Sylvane's log under its
// own name with the complete old or the complete new set of files, Vexlo's
// picture branded or not and never half, Pradel's configuration old or new.
// After the run's end a cut must keep all of it, as the run said it was done.
// Sylvane is also cut while the tester goes on: a line it appends after the
// cut, before the next run, must not be lost.
//
// Then the model's teeth: each of the run's syncs left out in turn (the plan
// word skip:N::fsync, which the record does not show as a sync) must let the
// model find a cut that loses something, or be named below with why it stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "folder_snapshot.h"
#include "gif_builder.h"
#include "gif_decoder.h"
#include "harness.h"
#include "log_builder.h"
#include "power_cut.h"

namespace {

struct Program;

// What one program's run must keep; "" when a state lost nothing.
using Judge = std::string (*)(const Program&, const CutState& state, bool runEnded);

struct Program {
  const char* name;
  const char* faultsPath;
  const char* path;
  std::vector<std::string> args;
  std::string keys;
  std::map<std::string, std::string> environment;
  // The host's plan for every run, the next ones too ("without:link": a file
  // system without hard links); "" for none.
  std::string host;
  FolderFiles before;
  Judge judge;
  // Filled in by the first whole run: what an uncut run leaves, and what the
  // next run leaves after that.
  FolderFiles after;
  FolderFiles afterNext;
};

struct Recorded {
  RunResult run;
  std::vector<CutPoint> points;
  std::vector<std::string> syncs;  // what each recorded sync was of, in order
};

RunResult RunOn(const Program& program, const std::string& folder) {
  if (!program.host.empty()) {
    return RunWithFault(program.faultsPath, program.args, program.keys, folder, program.host, program.environment).run;
  }
  return RunChild(program.path, program.args, program.keys, folder, program.environment);
}

FolderFiles RunOnFiles(const Program& program, const CutState& state, RunResult* run = nullptr) {
  ScratchDir dir;
  PutCutState(dir.path(), state);
  RunResult result = RunOn(program, dir.path());
  if (run != nullptr) *run = result;
  return FolderSnapshot(dir.path());
}

// The fault build's run under `plan`, recorded, and the points of its record.
Recorded RecordRun(const Program& program, const std::string& plan) {
  ScratchDir dir;
  ScratchDir recordDir;
  for (const auto& [name, bytes] : program.before) WriteFileBytes(dir / name, bytes);
  std::map<std::string, std::string> settings = program.environment;
  settings["HOST_RECORD"] = recordDir / "record";
  Recorded recorded;
  std::string plans = program.host.empty() ? plan : program.host + ";" + plan;
  recorded.run = RunWithFault(program.faultsPath, program.args, program.keys, dir.path(), plans, settings).run;
  std::string record = PathExists(recordDir / "record") ? ReadFileBytes(recordDir / "record") : "";
  recorded.points = PowerCutPoints(record, dir.path(), program.before, PowerCutBudgetOfBuild());
  // Each sync by what it syncs and the change that follows it.
  const std::vector<CutPoint>& points = recorded.points;
  for (size_t at = 0; at < points.size(); ++at) {
    if (points[at].call.rfind("sync ", 0) != 0) continue;
    std::string next = "the end";
    for (size_t later = at + 1; later < points.size(); ++later) {
      const std::string& call = points[later].call;
      if (call.rfind("open .", 0) == 0 || call.rfind("close", 0) == 0 || call.rfind("sync", 0) == 0) continue;
      next = call;
      break;
    }
    recorded.syncs.push_back(points[at].call + " before " + next);
  }
  return recorded;
}

// --- Sylvane ----------------------------------------------------------------

const std::string sylvaneLog = LogOfKeys(RandomKeys(400, 23, 0.3));

std::string JudgeSylvane(const Program& program, const CutState& cut, bool runEnded) {
  const FolderFiles& state = cut.files;
  const std::string& oldLog = program.before.at("NORVATH.LOG");
  const std::string& newLog = program.after.at("NORVATH.LOG");
  auto log = state.find("NORVATH.LOG");
  if (log == state.end() || (log->second != oldLog && log->second != newLog)) return "no whole log under its own name";
  if (runEnded) {
    for (const auto& [name, bytes] : program.after) {
      auto kept = state.find(name);
      if (kept == state.end() || kept->second != bytes) return "the finished run's " + name + " is not as it left it";
    }
  }
  RunResult next;
  FolderFiles left = RunOnFiles(program, cut, &next);
  if (next.exitCode != 0) return "the next run ends with " + std::to_string(next.exitCode) + ": " + next.transcript;
  if (left != program.after && left != program.afterNext) {
    return "the next run leaves neither one conversion nor two:" + SnapshotChanges(program.after, left);
  }
  return "";
}

// The tester's upload after the cut, before the next run: one line that
// repeats no picture, appended as the tester appends it (opened, appended,
// closed). It must be in the new log, the duplicates or the backup then.
const std::string testerLine = LogLine(0x7E57E501, 9999);

std::string JudgeSylvaneWithTesterLine(const Program& program, const CutState& cut, bool runEnded) {
  std::string lost = JudgeSylvane(program, cut, runEnded);
  if (!lost.empty()) return lost;
  ScratchDir dir;
  PutCutState(dir.path(), cut);
  {
    std::ofstream tester(dir / "NORVATH.LOG", std::ios::binary | std::ios::app);
    tester << testerLine;
  }
  RunResult next = RunOn(program, dir.path());
  if (next.exitCode != 0) return "the next run ends with " + std::to_string(next.exitCode) + ": " + next.transcript;
  FolderFiles left = FolderSnapshot(dir.path());
  if (left["NORVATH.LOG"].size() % testerLine.size() != 0) return "the new log is not whole lines";
  for (const char* name : {"NORVATH.LOG", "NORVATH.DUP", "NORVATH.OLD"}) {
    const std::string& bytes = left[name];
    for (size_t at = 0; at + testerLine.size() <= bytes.size(); at += testerLine.size()) {
      if (bytes.compare(at, testerLine.size(), testerLine) == 0) return "";
    }
  }
  return "the tester's line is lost";
}

// --- Vexlo --------------------------------------------------------------------

// Larger than a page, so that the trailer and the version byte lie in pages
// of their own.
const GifBytes vexloPicture = GifOfLength(9000, "GIF87a");

std::string JudgeVexlo(const Program& program, const CutState& cut, bool runEnded) {
  const FolderFiles& state = cut.files;
  auto picture = state.find("PIC.GIF");
  if (picture == state.end()) return "the picture is gone";
  const std::string& bytes = picture->second;
  const std::string& branded = program.after.at("PIC.GIF");
  // The picture up to its trailer, with anything after it (old bytes after
  // the trailer, part of the brand's block), which the next run cuts off;
  // or the block in the stream, before or after the version is marked.
  std::string unmarked = branded;
  unmarked[4] = vexloPicture[4];
  bool unbranded = bytes.compare(0, vexloPicture.size(), vexloPicture) == 0;
  if (!unbranded && bytes != unmarked && bytes != branded) return "the picture is half branded";
  if (runEnded && bytes != branded) return "the brand the run called successful is not all there";
  if (DecodeGif(bytes).frames != DecodeGif(vexloPicture).frames) return "the picture does not read as before";
  RunResult next;
  FolderFiles left = RunOnFiles(program, cut, &next);
  if (next.exitCode != 0) return "the next brand ends with " + std::to_string(next.exitCode) + ": " + next.transcript;
  if (DecodeGif(left["PIC.GIF"]).frames != DecodeGif(vexloPicture).frames) return "the next brand damaged the picture";
  return "";
}

// --- Pradel ---------------------------------------------------------------------

const std::string oldConfiguration = "; the board's own settings\r\n/L:C:\\LOG/M:640X480X16\r\n";

std::string JudgePradel(const Program& program, const CutState& cut, bool runEnded) {
  const FolderFiles& state = cut.files;
  const std::string& newConfiguration = program.after.at("NORVATH.CFG");
  auto old = program.before.find("NORVATH.CFG");
  auto configuration = state.find("NORVATH.CFG");
  if (configuration == state.end()) {
    if (old != program.before.end() || runEnded) return "NORVATH.CFG is gone";
  } else if (configuration->second != newConfiguration &&
             (old == program.before.end() || configuration->second != old->second)) {
    return "NORVATH.CFG is neither the old nor the new one";
  } else if (runEnded && configuration->second != newConfiguration) {
    return "the configuration written is lost";
  }
  RunResult next;
  FolderFiles left = RunOnFiles(program, cut, &next);
  if (next.exitCode != 0 || left["NORVATH.CFG"] != newConfiguration) return "the next run does not write it";
  return "";
}

// Each run as the user makes it: Sylvane on a log with an earlier run's
// files and on one converted for the first time, with and without hard
// links; Vexlo on a picture with and without bytes after its trailer;
// Pradel over a configuration and where there was none.
std::vector<Program>& ProgramTable() {
  const FolderFiles earlierRun{{"NORVATH.LOG", sylvaneLog},
                               {"NORVATH.OLD", "an earlier backup"},
                               {"NORVATH.TRE", std::string(16, '\x7f')},
                               {"NORVATH.DUP", ""}};
  const std::string pradelKeys = "y\r" + std::string(9, '\r') + "2\rnode1\rnode2\r\r";
  const std::map<std::string, std::string> board{{"VEXLO_BOARD", "Power Board"}};
  static std::vector<Program> programs{
      {"Sylvane", SYLVANE_FAULTS_PATH, SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", {}, "", earlierRun, JudgeSylvane, {}, {}},
      {"SylvaneFirstRun",
       SYLVANE_FAULTS_PATH,
       SYLVANE_PATH,
       {"NORVATH.LOG"},
       "y\n",
       {},
       "",
       {{"NORVATH.LOG", sylvaneLog}},
       JudgeSylvane,
       {},
       {}},
      {"SylvaneWithoutLinks",
       SYLVANE_FAULTS_PATH,
       SYLVANE_PATH,
       {"NORVATH.LOG"},
       "y\n",
       {},
       "without:link",
       earlierRun,
       JudgeSylvane,
       {},
       {}},
      {"SylvaneThenTheTester",
       SYLVANE_FAULTS_PATH,
       SYLVANE_PATH,
       {"NORVATH.LOG"},
       "y\n",
       {},
       "",
       earlierRun,
       JudgeSylvaneWithTesterLine,
       {},
       {}},
      {"SylvaneThenTheTesterWithoutLinks",
       SYLVANE_FAULTS_PATH,
       SYLVANE_PATH,
       {"NORVATH.LOG"},
       "y\n",
       {},
       "without:link",
       earlierRun,
       JudgeSylvaneWithTesterLine,
       {},
       {}},
      {"Vexlo",
       VEXLO_FAULTS_PATH,
       VEXLO_PATH,
       {"pic.gif"},
       "HELLO\x1b\r",
       board,
       "",
       {{"PIC.GIF", vexloPicture}},
       JudgeVexlo,
       {},
       {}},
      {"VexloBytesAfterTheTrailer",
       VEXLO_FAULTS_PATH,
       VEXLO_PATH,
       {"pic.gif"},
       "HELLO\x1b\r",
       board,
       "",
       {{"PIC.GIF", vexloPicture + std::string(5000, 'J')}},
       JudgeVexlo,
       {},
       {}},
      {"Pradel",
       PRADEL_FAULTS_PATH,
       PRADEL_PATH,
       {},
       pradelKeys,
       {},
       "",
       {{"NORVATH.CFG", oldConfiguration}},
       JudgePradel,
       {},
       {}},
      {"PradelFirstConfiguration", PRADEL_FAULTS_PATH, PRADEL_PATH, {}, pradelKeys, {}, "", {}, JudgePradel, {}, {}},
  };
  return programs;
}

// The program with what its uncut run leaves, and the run after that.
Program& Prepared(size_t at) {
  Program& program = ProgramTable()[at];
  if (program.after.empty()) {
    RunResult run;
    program.after = RunOnFiles(program, {program.before, {}}, &run);
    EXPECT_EQ(run.exitCode, 0) << program.name << ": " << run.transcript;
    program.afterNext = RunOnFiles(program, {program.after, {}});
  }
  return program;
}

// Syncs that may be left out without a loss the model can show, and why
// each stays. The journal of ext4 writes the name changes of a folder in
// the order they were made, so the model never keeps a later change and
// loses an earlier one: a folder sync that only puts one change before the
// next is not seen missing. FAT and exFAT have no journal, and their names
// reach the disk in any order.
struct SyncThatStays {
  std::vector<std::string> programs;
  const char* sync;
  const char* why;
};
const std::vector<std::string> everySylvane{"Sylvane", "SylvaneFirstRun", "SylvaneWithoutLinks", "SylvaneThenTheTester",
                                            "SylvaneThenTheTesterWithoutLinks"};
const SyncThatStays syncsThatStay[] = {
    {everySylvane, "sync . before open NORVATH.$SW",
     "on FAT and exFAT it puts the backup's second names on the disk before the switch's mark"},
    {everySylvane, "sync . before rename NORVATH.$OL NORVATH.OLD",
     "on FAT and exFAT it puts the switch's mark on the disk before its renames"},
    // A mark whose bytes a cut took is read as a mark of the version before,
    // which is judged by the work files alone: where the tester appends no
    // line, that is enough. With the tester's line it is not, and those
    // runs must show the loss.
    {{"Sylvane", "SylvaneFirstRun", "SylvaneWithoutLinks"},
     "sync NORVATH.$SW before rename NORVATH.$OL NORVATH.OLD",
     "it keeps the facts in the mark that tell the tester's later lines apart"},
};

const SyncThatStays* WhyItStays(const std::string& program, const std::string& sync) {
  for (const SyncThatStays& stays : syncsThatStay) {
    bool named = std::find(stays.programs.begin(), stays.programs.end(), program) != stays.programs.end();
    if (named && sync == stays.sync) return &stays;
  }
  return nullptr;
}

class PowerCut : public testing::TestWithParam<size_t> {
 protected:
  Program& program() { return Prepared(GetParam()); }
};

TEST_P(PowerCut, NoCutLosesAnything) {
  Program& p = program();
  Recorded recorded = RecordRun(p, "count");
  ASSERT_EQ(recorded.run.exitCode, 0) << recorded.run.transcript << recorded.run.errors;
  ASSERT_FALSE(recorded.syncs.empty()) << "nothing recorded";
  PowerCutTable table =
      JudgePowerCuts(recorded.points, [&](const CutState& state, bool ended) { return p.judge(p, state, ended); });
  std::cout << PowerCutFigures(p.name, table) << "\n";
  EXPECT_EQ(table.lossStates, 0) << table.firstLoss;
}

// The most syncs a run of the table makes: each is left out by a test of
// its own, so that they share the machine's cores.
constexpr size_t mostSyncs = 10;

class SyncLeftOut : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(SyncLeftOut, LosesSomething) {
  Program& p = Prepared(std::get<0>(GetParam()));
  const size_t n = std::get<1>(GetParam());
  Recorded whole = RecordRun(p, "count");
  ASSERT_LE(whole.syncs.size(), mostSyncs) << "more syncs than tests to leave them out";
  if (n > whole.syncs.size()) GTEST_SKIP() << "the run makes " << whole.syncs.size() << " syncs";
  const std::string& sync = whole.syncs[n - 1];
  SCOPED_TRACE("sync " + std::to_string(n) + " left out: " + sync);
  Recorded recorded = RecordRun(p, "skip:" + std::to_string(n) + "::fsync");
  ASSERT_EQ(recorded.run.exitCode, 0) << recorded.run.transcript << recorded.run.errors;
  ASSERT_EQ(recorded.syncs.size() + 1, whole.syncs.size()) << "the plan did not leave the sync out";
  PowerCutTable table =
      JudgePowerCuts(recorded.points, [&](const CutState& state, bool ended) { return p.judge(p, state, ended); });
  std::cout << PowerCutFigures(std::string(p.name) + " without sync " + std::to_string(n) + " (" + sync + ")", table)
            << "\n";
  if (table.lossStates > 0) std::cout << "             first loss: " << table.firstLoss << "\n";
  if (const SyncThatStays* stays = WhyItStays(p.name, sync)) {
    std::cout << "             stays: " << stays->why << "\n";
    return;
  }
  EXPECT_GT(table.lossStates, 0) << "the model finds no cut that this sync guards against";
}

std::string ProgramName(const testing::TestParamInfo<size_t>& info) { return ProgramTable()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Programs, PowerCut, testing::Range(size_t{0}, ProgramTable().size()), ProgramName);

std::string ProgramAndSync(const testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
  return std::string(ProgramTable()[std::get<0>(info.param)].name) + "_Sync" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Programs, SyncLeftOut,
                         testing::Combine(testing::Range(size_t{0}, ProgramTable().size()),
                                          testing::Range(size_t{1}, mostSyncs + 1)),
                         ProgramAndSync);

}  // namespace
