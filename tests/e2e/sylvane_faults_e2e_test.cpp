// Sylvane's fault tables: the fault build converts a log once per host call
// of a whole run (or per call of the kinds a table names), failing that call
// (with EIO, or ENOSPC), stopping dead at it (kill -9), or raising a signal
// at it. One rule judges every run: the log is under its own name, whole
// (the old one or the new one), right after it; and afterwards (after the
// run for a failure or a signal, after the next ordinary run for a kill, or
// for a run that left the switch to it) the folder holds either the complete
// old set (the log and an earlier run's backup, tree and duplicates as they
// were) or the complete new set. A run whose fault was struck may end with
// exit 0 only when it left exactly the new set.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "harness.h"
#include "log_builder.h"
#include "log_reference.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

// Where the faulted run starts.
enum class Start {
  Fresh,               // the log alone
  BesideEarlierRun,    // and an earlier run's backup, tree and duplicates
  CutOffWhileWriting,  // and an earlier run's files and half-written work files
  CutOffAfterBackup,   // the log under the backup name, complete work files (an earlier version's cut)
};

struct Table {
  const char* name;
  Start start;
  std::string plan;  // the plan with N for the call number
};

void PrintTo(const Table& c, std::ostream* out) { *out << c.name; }

const std::set<std::string> userNames = {"NORVATH.LOG", "NORVATH.OLD", "NORVATH.TRE", "NORVATH.DUP"};

struct Fixture {
  std::string log;
  ReferenceOutput converted;
  Snapshot files;   // the folder the faulted run starts from
  Snapshot oldSet;  // the log and the earlier files, as the run found them
  Snapshot result;  // the folder after one whole conversion
  // The folder after a second conversion, of the new log: what a run leaves
  // that finds a complete switch whose mark was left and clears it.
  Snapshot secondResult;
};

Fixture MakeFixture(Start start) {
  Fixture f;
  f.log = LogOfKeys(RandomKeys(300, 17, 0.25));
  f.converted = ReferenceConvert(f.log);
  f.result = {{"NORVATH.LOG", f.converted.newLog},
              {"NORVATH.OLD", f.log},
              {"NORVATH.TRE", f.converted.tree},
              {"NORVATH.DUP", f.converted.dups}};
  ReferenceOutput second = ReferenceConvert(f.converted.newLog);
  f.secondResult = {{"NORVATH.LOG", second.newLog},
                    {"NORVATH.OLD", f.converted.newLog},
                    {"NORVATH.TRE", second.tree},
                    {"NORVATH.DUP", second.dups}};
  if (start != Start::Fresh) {
    f.files = {{"NORVATH.OLD", std::string(7000, 'o')},
               {"NORVATH.TRE", std::string(7000, 't')},
               {"NORVATH.DUP", std::string(7000, 'd')}};
  }
  switch (start) {
    case Start::Fresh:
    case Start::BesideEarlierRun: f.files["NORVATH.LOG"] = f.log; break;
    case Start::CutOffWhileWriting:
      f.files["NORVATH.LOG"] = f.log;
      f.files["NORVATH.$LG"] = f.converted.newLog.substr(0, 700);
      f.files["NORVATH.$TR"] = "";
      break;
    case Start::CutOffAfterBackup:
      f.files["NORVATH.OLD"] = f.log;
      f.files["NORVATH.$LG"] = f.converted.newLog;
      f.files["NORVATH.$TR"] = f.converted.tree;
      f.files["NORVATH.$DP"] = f.converted.dups;
      break;
  }
  for (const auto& [name, bytes] : f.files) {
    if (userNames.count(name)) f.oldSet[name] = bytes;
  }
  return f;
}

Snapshot UserSet(const Snapshot& folder) {
  Snapshot set;
  for (const auto& [name, bytes] : folder) {
    if (userNames.count(name)) set[name] = bytes;
  }
  return set;
}

// The log under its own name right after the run: the old one or the new
// one (or, from an earlier version's cut, the old one still under the backup name).
std::string CheckLogInPlace(const Fixture& f, const Snapshot& folder) {
  auto log = folder.find("NORVATH.LOG");
  if (log == folder.end()) {
    bool wasAway = f.files.count("NORVATH.LOG") == 0;
    return wasAway && folder.count("NORVATH.OLD") && folder.at("NORVATH.OLD") == f.log ? ""
                                                                                       : " no log under its own name;";
  }
  return log->second == f.log || log->second == f.converted.newLog ? "" : " the log is neither old nor new;";
}

// What a run left: the old set, the new set, or something else.
enum class Outcome { OldSet, NewSet, Mixed };

Outcome OutcomeOf(const Fixture& f, const Snapshot& folder) {
  Snapshot set = UserSet(folder);
  if (set == f.result) return Outcome::NewSet;
  if (set == f.oldSet) return Outcome::OldSet;
  return Outcome::Mixed;
}

struct Figures {
  long runs = 0;
  long oldSet = 0;        // the run left the old set (and the next run converted)
  long newSet = 0;        // the run left the new set
  long finishedNext = 0;  // the next run completed what a killed or failed run left
  long damaged = 0;
};

class SylvaneFaultTable : public ::testing::TestWithParam<Table> {};

TEST_P(SylvaneFaultTable, OldSetOrNewSet) {
  const Table& table = GetParam();
  const Fixture fixture = MakeFixture(table.start);
  const bool crashes = table.plan.rfind("crash", 0) == 0 || table.plan.find(";crash") != std::string::npos;
  const bool signals = table.plan.find("signal:") != std::string::npos;
  Figures figures;
  auto planFor = [&](long call) {
    std::string plan = table.plan;
    return plan.replace(plan.find('N'), 1, std::to_string(call));
  };
  auto attempt = [&](const std::string& plan) {
    ScratchDir dir;
    for (const auto& [name, bytes] : fixture.files) WriteFileBytes(dir / name, bytes);
    FaultRun fault = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(), plan);
    if (!fault.struck) return fault;
    ++figures.runs;
    std::string wrong;
    int code = fault.run.exitCode;
    if (crashes && !fault.crashed) wrong += " the run was not stopped;";
    Snapshot left = FolderSnapshot(dir.path());
    wrong += CheckLogInPlace(fixture, left);
    bool exact = left == fixture.result;
    if (code == 0 && !exact) wrong += " exit 0 without the conversion done;";
    if (signals && code != 0 && code != 128 + SIGTERM && code != 128 + SIGINT && code != 128 + SIGHUP) {
      wrong += " a signal ended the run with " + std::to_string(code) + ";";
    }
    Outcome outcome = OutcomeOf(fixture, left);
    // An earlier version's cut is itself half a switch, which only goes forward.
    bool halfSwitchedBefore = table.start == Start::CutOffAfterBackup;
    if (!crashes && !halfSwitchedBefore && outcome == Outcome::Mixed) {
      wrong += " the run left neither the old set nor the new one:" + SnapshotChanges(fixture.oldSet, left) + ";";
    }
    if (exact) {
      ++figures.newSet;
    } else {
      if (outcome == Outcome::OldSet) ++figures.oldSet;
      if (outcome == Outcome::NewSet) ++figures.newSet;
      RunResult next = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
      if (next.exitCode != 0) wrong += " the next run ended with " + std::to_string(next.exitCode) + ";";
      Snapshot after = FolderSnapshot(dir.path());
      bool clearedAndConverted = outcome == Outcome::NewSet && after == fixture.secondResult;
      if (after != fixture.result && !clearedAndConverted)
        wrong += " after the next run:" + SnapshotChanges(fixture.result, after) + ";";
      if (outcome != Outcome::OldSet) ++figures.finishedNext;
    }
    if (!wrong.empty()) ++figures.damaged;
    EXPECT_EQ(wrong, "") << plan << "\n" << fault.run.errors << fault.run.transcript;
    return fault;
  };
  long calls = RunFaultTable(planFor, attempt);
  EXPECT_GT(calls, 0) << "the plan never struck";
  std::cout << "[ figures  ] " << table.name << " (" << table.plan << "): " << calls
            << " calls struck; left the old set " << figures.oldSet << ", the new set " << figures.newSet
            << "; finished by the next run " << figures.finishedNext << "; damaged or mixed " << figures.damaged
            << "\n";
  RecordProperty("hostCalls", static_cast<int>(calls));
  RecordProperty("damaged", static_cast<int>(figures.damaged));
}

// The calls of the switch: its renames, hard links, copies and syncs (and,
// for kills and signals, the removal of the names it no longer needs).
const std::string switchCalls = "rename,link,copy_file_range,fsync";
const std::string switchCallsAndRemovals = switchCalls + ",unlink";
// A file system without hard links: the log's second name is a copy.
const std::string withoutLinks = "without:link:EPERM;";

// clang-format off
const Table tables[] = {
    {"FreshFailEio", Start::Fresh, "fail:N:EIO"},
    {"FreshFailNoSpaceOnWrites", Start::Fresh, "fail:N:ENOSPC:pwrite,write,ftruncate"},
    {"FreshCrash", Start::Fresh, "crash:N"},
    {"BesideEarlierRunFailEio", Start::BesideEarlierRun, "fail:N:EIO"},
    {"BesideEarlierRunFailNoSpaceOnWrites", Start::BesideEarlierRun, "fail:N:ENOSPC:pwrite,write,ftruncate"},
    {"BesideEarlierRunCrash", Start::BesideEarlierRun, "crash:N"},
    {"CutOffWhileWritingFailEio", Start::CutOffWhileWriting, "fail:N:EIO"},
    {"CutOffWhileWritingCrash", Start::CutOffWhileWriting, "crash:N"},
    {"CutOffAfterBackupFailEio", Start::CutOffAfterBackup, "fail:N:EIO"},
    {"CutOffAfterBackupCrash", Start::CutOffAfterBackup, "crash:N"},
    // Every rename, link, copy and sync of the switch.
    {"SwitchFailEio", Start::BesideEarlierRun, "fail:N:EIO:" + switchCalls},
    {"SwitchFailNoSpace", Start::BesideEarlierRun, "fail:N:ENOSPC:" + switchCalls},
    {"SwitchCrash", Start::BesideEarlierRun, "crash:N::" + switchCallsAndRemovals},
    {"SwitchSigterm", Start::BesideEarlierRun, "signal:N:TERM:" + switchCallsAndRemovals},
    {"SwitchSigint", Start::BesideEarlierRun, "signal:N:INT:" + switchCallsAndRemovals},
    {"SwitchSighup", Start::BesideEarlierRun, "signal:N:HUP:" + switchCallsAndRemovals},
    {"FreshSwitchFailEio", Start::Fresh, "fail:N:EIO:" + switchCalls},
    {"FreshSwitchCrash", Start::Fresh, "crash:N::" + switchCallsAndRemovals},
    {"FreshSwitchSigterm", Start::Fresh, "signal:N:TERM:" + switchCallsAndRemovals},
    {"WithoutLinksSwitchFailEio", Start::BesideEarlierRun, withoutLinks + "fail:N:EIO:" + switchCalls},
    {"WithoutLinksSwitchCrash", Start::BesideEarlierRun, withoutLinks + "crash:N::" + switchCallsAndRemovals},
    {"WithoutLinksSwitchSigterm", Start::BesideEarlierRun, withoutLinks + "signal:N:TERM:" + switchCallsAndRemovals},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneFaultTable, ::testing::ValuesIn(tables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
