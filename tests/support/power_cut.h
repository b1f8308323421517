// What a power cut may leave of a folder, rebuilt from the record of a run's
// changing host calls (HOST_RECORD, shared/internal/host_record.h).
//
// The disk is taken to keep, at a cut, what was synced and any part of the
// rest that a journalled file system may have written on its own:
//
//   - of a file's bytes written since its last fsync, any subset of the 4 KB
//     pages of writes over bytes it already held, and any prefix of what it
//     had grown by (as far as one of the lengths it had meanwhile);
//   - of the creates, renames, links and unlinks in the folder since its
//     last fsync, those up to some point (the journal keeps them in order).
//
// Each point of the run (before its first recorded call and after every
// one) gives the folders such a cut may leave: every one of them right
// before and after a sync, after a rename, link or unlink and at the run's
// end, within `statesAtSyncs`; a seeded sample of `sampledElsewhere` at the
// other points. The fewest and the most kept are always among them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using FolderFiles = std::map<std::string, std::string>;

// One folder a cut may leave: its files, and the names that are one file
// with an earlier name (hard links), by that name.
struct CutState {
  FolderFiles files;
  std::map<std::string, std::string> sameFileAs;
  auto operator<=>(const CutState&) const = default;
  bool operator==(const CutState&) const = default;
};

// Makes the state in an empty folder, hard links as hard links.
void PutCutState(const std::string& folder, const CutState& state);

struct PowerCutBudget {
  long statesAtSyncs = 2048;
  long sampledElsewhere = 4;
  uint32_t seed = 23;
};

struct CutPoint {
  size_t callsMade = 0;     // recorded calls made before the cut
  std::string call;         // the last of them, readable ("" at the start)
  bool everyState = false;  // a sync, rename, link, unlink or the end
  bool runEnded = false;    // after the run's last call
  bool sampled = false;     // more states than the budget: a seeded sample of them
  std::vector<CutState> states;
};

// The points of the run recorded in `record` (the record file's text) in the
// folder `folder` (the names outside it are left out), which held `before`
// when the run began.
std::vector<CutPoint> PowerCutPoints(const std::string& record, const std::string& folder, const FolderFiles& before,
                                     const PowerCutBudget& budget);

// The budget for this build: smaller where a sanitizer slows every run.
PowerCutBudget PowerCutBudgetOfBuild();

// The power-cut table of one run: each distinct state is judged once by
// `judge` (its second argument: the cut came after the run's end), which
// returns "" when nothing was lost, or what was.
struct PowerCutTable {
  long points = 0;
  long statesBuilt = 0;
  long distinctStates = 0;
  long lossStates = 0;
  long pointsSampledOverBudget = 0;  // points with every state wanted but too many
  std::string firstLoss;             // the first state that lost anything: where, and what
};
PowerCutTable JudgePowerCuts(const std::vector<CutPoint>& points,
                             const std::function<std::string(const CutState&, bool runEnded)>& judge);

// One line of figures for the test's output.
std::string PowerCutFigures(const std::string& what, const PowerCutTable& table);
