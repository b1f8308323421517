// Sylvane's fault tables: the fault build converts a log once per host call
// of a whole run, failing that call (with EIO, or with ENOSPC for the
// writes), and in another pass stopping dead at it (kill -9). After every
// run the folder must hold the original log whole under its own name or the
// backup name, every other file must be either its earlier version or the
// new one, and the next ordinary run must end with what one whole
// conversion leaves. A run whose fault was struck may end with exit 0 only
// when it did leave exactly that.
#include <gtest/gtest.h>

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
  CutOffAfterBackup,   // the log under the backup name, complete work files
};

struct Table {
  const char* name;
  Start start;
  std::string plan;  // the plan with N for the call number
  bool crashes;
};

void PrintTo(const Table& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> workNames = {"NORVATH.$LG", "NORVATH.$TR", "NORVATH.$DP"};

struct Fixture {
  std::string log;
  ReferenceOutput converted;
  Snapshot earlier;  // the earlier run's files, by name
  Snapshot files;    // the folder the faulted run starts from
  Snapshot result;   // the folder after one whole conversion
};

Fixture MakeFixture(Start start) {
  Fixture f;
  f.log = LogOfKeys(RandomKeys(300, 17, 0.25));
  f.converted = ReferenceConvert(f.log);
  f.result = {{"NORVATH.LOG", f.converted.newLog},
              {"NORVATH.OLD", f.log},
              {"NORVATH.TRE", f.converted.tree},
              {"NORVATH.DUP", f.converted.dups}};
  if (start != Start::Fresh) {
    f.earlier = {{"NORVATH.OLD", std::string(7000, 'o')},
                 {"NORVATH.TRE", std::string(7000, 't')},
                 {"NORVATH.DUP", std::string(7000, 'd')}};
  }
  f.files = f.earlier;
  switch (start) {
    case Start::Fresh:
    case Start::BesideEarlierRun: f.files["NORVATH.LOG"] = f.log; break;
    case Start::CutOffWhileWriting:
      f.files["NORVATH.LOG"] = f.log;
      f.files["NORVATH.$LG"] = f.converted.newLog.substr(0, 700);
      f.files["NORVATH.$TR"] = "";
      break;
    case Start::CutOffAfterBackup:
      f.files.erase("NORVATH.OLD");
      f.earlier.erase("NORVATH.OLD");
      f.files["NORVATH.OLD"] = f.log;
      f.files["NORVATH.$LG"] = f.converted.newLog;
      f.files["NORVATH.$TR"] = f.converted.tree;
      f.files["NORVATH.$DP"] = f.converted.dups;
      break;
  }
  return f;
}

// What may be found at any moment: the log whole under its own name or the
// backup name, each file its earlier version or its new one, and nothing
// but work files besides. Returns what is wrong, "" when nothing is.
std::string CheckAnyMoment(const Fixture& f, const Snapshot& folder) {
  std::string wrong;
  auto at = [&](const std::string& name) {
    auto found = folder.find(name);
    return found == folder.end() ? std::string("<missing>") : found->second;
  };
  if (at("NORVATH.LOG") != f.log && at("NORVATH.OLD") != f.log) wrong += " the log is whole under neither name;";
  for (const auto& [name, bytes] : folder) {
    bool work = std::find(workNames.begin(), workNames.end(), name) != workNames.end();
    bool isEarlier = f.earlier.count(name) && f.earlier.at(name) == bytes;
    bool isNew = f.result.count(name) && f.result.at(name) == bytes;
    bool isLog = name == "NORVATH.LOG" && bytes == f.log;
    if (!work && !isEarlier && !isNew && !isLog) wrong += " " + name + " is neither its earlier nor its new version;";
  }
  return wrong;
}

struct Figures {
  long runs = 0;
  long crashes = 0;
  long finishedAnyway = 0;  // struck, yet the run left the whole conversion
  long endedZero = 0;       // of those, the ones that ended with exit 0
  long damaged = 0;
  std::set<std::string> zeroCalls;  // the calls whose failure a run took in its stride
};

std::string StruckCall(const std::string& errors) {
  size_t at = errors.find("host fault: call ");
  if (at == std::string::npos) return "";
  size_t open = errors.find('(', at);
  size_t close = errors.find(')', open);
  return open == std::string::npos || close == std::string::npos ? "" : errors.substr(open + 1, close - open - 1);
}

class SylvaneFaultTable : public ::testing::TestWithParam<Table> {};

TEST_P(SylvaneFaultTable, NothingIsLost) {
  const Table& table = GetParam();
  const Fixture fixture = MakeFixture(table.start);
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
    if (table.crashes) {
      if (!fault.crashed) wrong += " the run was not stopped;";
      figures.crashes += fault.crashed ? 1 : 0;
    }
    Snapshot left = FolderSnapshot(dir.path());
    wrong += CheckAnyMoment(fixture, left);
    if (left == fixture.result) {
      ++figures.finishedAnyway;
      if (fault.run.exitCode == 0) {
        ++figures.endedZero;
        figures.zeroCalls.insert(StruckCall(fault.run.errors));
      }
    } else {
      if (fault.run.exitCode == 0) wrong += " exit 0 without the conversion done;";
      RunResult next = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
      if (next.exitCode != 0) wrong += " the next run ended with " + std::to_string(next.exitCode) + ";";
      Snapshot after = FolderSnapshot(dir.path());
      if (after != fixture.result) wrong += " after the next run:" + SnapshotChanges(fixture.result, after) + ";";
    }
    if (!wrong.empty()) ++figures.damaged;
    EXPECT_EQ(wrong, "") << plan << "\n" << fault.run.errors << fault.run.transcript;
    return fault;
  };
  long calls = RunFaultTable(planFor, attempt);
  EXPECT_GT(calls, 0) << "the plan never struck";
  std::string tolerated;
  for (const std::string& call : figures.zeroCalls) tolerated += " " + call;
  std::cout << "[ figures  ] " << table.name << ": " << calls << " host calls "
            << (table.crashes ? "crashed at" : "failed") << ", " << figures.crashes << " crashes, "
            << figures.finishedAnyway << " runs left the whole conversion anyway (" << figures.endedZero
            << " with exit 0:" << tolerated << "), " << figures.damaged << " runs with files damaged or lost\n";
  RecordProperty("hostCalls", static_cast<int>(calls));
  RecordProperty("damaged", static_cast<int>(figures.damaged));
}

const Table tables[] = {
    {"FreshFailEio", Start::Fresh, "fail:N:EIO", false},
    {"FreshFailNoSpaceOnWrites", Start::Fresh, "fail:N:ENOSPC:pwrite,write,ftruncate", false},
    {"FreshCrash", Start::Fresh, "crash:N", true},
    {"BesideEarlierRunFailEio", Start::BesideEarlierRun, "fail:N:EIO", false},
    {"BesideEarlierRunFailNoSpaceOnWrites", Start::BesideEarlierRun, "fail:N:ENOSPC:pwrite,write,ftruncate", false},
    {"BesideEarlierRunCrash", Start::BesideEarlierRun, "crash:N", true},
    {"CutOffWhileWritingFailEio", Start::CutOffWhileWriting, "fail:N:EIO", false},
    {"CutOffWhileWritingCrash", Start::CutOffWhileWriting, "crash:N", true},
    {"CutOffAfterBackupFailEio", Start::CutOffAfterBackup, "fail:N:EIO", false},
    {"CutOffAfterBackupCrash", Start::CutOffAfterBackup, "crash:N", true},
};

INSTANTIATE_TEST_SUITE_P(Sylvane, SylvaneFaultTable, ::testing::ValuesIn(tables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
