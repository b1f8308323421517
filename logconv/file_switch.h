// Putting a finished conversion in place: one switch, finished or not begun,
// with the log under its own name at every instant. What a switch that is
// cut off leaves, and how the next run takes it up, is interrupted_switch.h.
//
// It starts from the log under its own name (open and locked as `log`),
// the work files of the new log, tree and duplicates (log_names.h),
// complete and on the disk, and perhaps an earlier run's backup, tree and
// duplicates file.
//   PrepareSwitch  gives the log a second name, the backup's work name (a
//                  hard link; where the file system has none, a copy made
//                  under a scratch name, synced, checked against the part of
//                  the log that was converted, and only then renamed), and
//                  every earlier file a name of its own (a second name;
//                  without hard links its own name moves there); syncs the
//                  folder, makes the mark (what it records is in
//                  interrupted_switch.h) and syncs the folder again;
//   SwitchIn       renames the work files over the backup, the tree, the
//                  duplicates and, last, the log (each rename replaces in one
//                  step: the log's name holds the old log or the new one),
//                  then syncs the folder. A backup that is a copy gets the
//                  lines the tester appended to the log since the copy,
//                  right before the last rename and once more after it;
//   EndSwitch      removes the earlier files' names and the mark.
#pragma once

#include <array>

#include "interrupted_switch.h"
#include "log_names.h"

void PrepareSwitch(const ConversionNames& names, SwitchProgress& progress);
void SwitchIn(const ConversionNames& names, SwitchProgress& progress, int log);
void EndSwitch(const ConversionNames& names);

// One rename of the switch: the work name, the name it takes, and the name
// that keeps the earlier file of that name meanwhile (none for the log).
struct SwitchRename {
  const Text* work;
  const Text* placed;
  const Text* earlier;
};
// The renames in their order: the log's name last, so that it holds the
// old log until the new set is in.
std::array<SwitchRename, 4> SwitchRenames(const ConversionNames& names);

// Appends to the backup what the log open as `log` holds beyond it (the
// backup being a copy of the log's start) and syncs it.
void TopUpBackup(int log, const Text& backup);
