// Putting a finished conversion in place: one switch, finished or not begun,
// with the log under its own name at every instant.
//
// It starts from the log under its own name, the work files of the new log,
// tree and duplicates (log_names.h), complete and on the disk, and perhaps an
// earlier run's backup, tree and duplicates file.
//   PrepareSwitch  gives the log a second name, the backup's work name (a
//                  hard link; a copy on the disk where the file system has
//                  none), and every earlier file a name of its own (a second
//                  name; without hard links its own name moves there); syncs
//                  the folder, makes the mark and syncs the folder again;
//   SwitchIn       renames the work files over the backup, the tree, the
//                  duplicates and, last, the log (each rename replaces in one
//                  step: the log's name holds the old log or the new one),
//                  then syncs the folder;
//   EndSwitch      removes the earlier files' names and the mark.
// A run cut off before the mark leaves the preparation, which the next run
// takes back (UndoPreparation); from the mark on, the next run finishes the
// switch (FinishSwitch). A failure in the run itself takes the renames back
// in reverse order (UndoSwitch), keeping every new file under one of its
// names until the mark goes, so that a run cut off in the middle of that is
// still finished by the next one.
#pragma once

#include <cstdint>

#include "log_names.h"

struct SwitchProgress {
  bool backupCopied = false;  // the backup's work name holds a copy, not the log itself
  int64_t copiedLength = 0;   // the bytes of the log in that copy
  bool marked = false;        // the mark is made: the switch has begun
  int renamed = 0;            // renames of SwitchIn done, 0 to 4
};

void PrepareSwitch(const ConversionNames& names, SwitchProgress& progress);
void SwitchIn(const ConversionNames& names, SwitchProgress& progress);
void EndSwitch(const ConversionNames& names);
// After a failure of PrepareSwitch or SwitchIn: the log, the earlier files
// and the work files under their names as before the preparation. False
// when a step of it failed too; the switch is then left for the next run.
bool UndoSwitch(const ConversionNames& names, SwitchProgress& progress);

// The mark of a switch is there (of any kind: the caller judges it).
bool SwitchWasBegun(const ConversionNames& names);
// Puts every new file that still has its work name in place and ends the switch.
void FinishSwitch(const ConversionNames& names);
// Whether a preparation left names behind (the backup's work name or an
// earlier file's own); UndoPreparation takes them back and removes the mark.
bool AnyPreparation(const ConversionNames& names);
void UndoPreparation(const ConversionNames& names);
