// What a conversion that was cut off (killed, a power cut) leaves behind,
// and putting it right at the start of the next run. (A run cut off while
// it put its new files in place is finished by file_switch.h; what follows
// is what earlier versions, which renamed the log first, left too.)
//
// A conversion writes its new files under work names (log_names.h), syncs
// them and their folder, and only then renames: the log to the backup name
// first, then the tree and the duplicates work files to their names, and the
// new log's work file to the log's name last. So a run cut off
//   - before the first rename has left the log as it was and some work
//     files, perhaps half written: they are removed, the run is undone;
//   - after it has left nothing under the log's name, the log whole under
//     the backup name, and the new log's work file with those of the tree
//     and the duplicates that were not renamed yet, all of them complete
//     (they were synced before the first rename): the renames are finished.
// No other state has the new log's work file beside a missing log.
#pragma once

#include <cstdint>

#include "log_names.h"
#include "text.h"

// Work files found under a conversion's work names: each is open and
// locked by this run (0 when there is none).
struct WorkFiles {
  int newLog = 0;
  int tree = 0;
  int dups = 0;
  // A switch's preparation was left (a second name of the log under the
  // backup's work name, earlier files under names of their own).
  bool preparation = false;
};

// Opens and locks every work file that is there. A work file that another
// run holds ends the run ("<shownBackup> is being changed by another run");
// anything but a plain file of one name under a work name ends it too, as a
// name in the way: Sylvane never makes such a thing, so it is not its own.
// The names of a preparation may be second names of the log or of the
// earlier files, as it made them.
WorkFiles TakeLeftovers(const ConversionNames& names, const Text& shownBackup);
bool AnyHeld(const WorkFiles& files);
// Removes them and takes back a preparation: the run that left them had not
// touched the log.
void RemoveLeftovers(WorkFiles& files, const ConversionNames& names);

// A run cut off after it had put the log under the backup name.
struct CutOffRun {
  ConversionNames names;
  int backup = 0;  // the original log, under the backup name, locked
  WorkFiles work;
};

// For a log that is not there: true when an interrupted run had put it under
// the backup name (the backup and the work files are then held by this run).
// Work files that do not fit the backup (not what a conversion of it
// writes) end the run as a name in the way; another run at work on them
// ends it as a lock taken, naming shownLog or shownBackup.
bool FindRunCutOffAfterBackup(const Text& typedLog, const Text& shownLog, const Text& shownBackup, CutOffRun& run);
// Puts the rest of its files in place, in the order the run would have.
void FinishCutOffRun(CutOffRun& run);

// Whether a new log, tree and duplicates file of these lengths are what a
// conversion of a log of `backupLength` bytes (or of fewer, the log having
// grown since) writes.
bool ConversionFits(int64_t newLog, int64_t tree, int64_t dups, int64_t backupLength);
