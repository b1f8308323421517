// Every state a conversion can leave behind when it is cut off (killed, a
// failure it cannot take back, a signal), and how the next run takes it up.
//
// A conversion (convert.h) writes the new log, tree and duplicates under
// work names (log_names.h) and syncs them; the switch (file_switch.h) then
// gives the log the backup's work name as a second name (a copy where the
// disk has no hard links), keeps the earlier backup, tree and duplicates
// under names of their own, makes the mark, and renames the work files over
// the backup, the tree, the duplicates and, last, the log. What a run can
// leave, and what the next run on the same log does with it:
//
//   1. work files and perhaps a preparation, no mark: the log is the old one
//      and whole; the work files go and the earlier files get their names
//      back (folder synced before the work files go), then the run converts
//      as usual;
//   2. the mark of this log, none, some or all of the four renames done,
//      every file what the mark recorded: the renames are finished; lines
//      the tester appended to the old log since the copy (without hard
//      links) go to the backup first. A run that had done all four renames
//      and left only its mark and the earlier files' names is cleared, and
//      the run converts as usual; otherwise the run ends there, saying what
//      stayed in the backup only;
//   3. the mark of this log, no rename done, the work files not what the
//      mark recorded (a copy cut short, a file changed): taken back as in 1;
//   4. the mark of this log with renames done and files that do not fit it:
//      nothing is changed, the mark is in the way (exit 58);
//   5. the mark of another log of the same base name (A.TXT beside A.LOG):
//      nothing is changed, the run names the log to run Sylvane on (58);
//   6. a mark of the version before, which recorded nothing: finished as in
//      2 when the files fit a conversion of this log, else taken back as in
//      1 (or in the way as in 4 once renames were done);
//   7. (versions before the switch, which renamed the log first) no log, the
//      log under the backup name and the new log's work file: finished.
// The mark records the log's name as the disk spells it, the length and
// CRC-32 of the log's part that was converted, and the size and CRC-32 of
// each work file (of the copy that becomes the backup, where it is one).
#pragma once

#include <cstdint>

#include "log_names.h"
#include "text.h"

// The first `size` bytes of a file and their CRC-32 (the finished value).
struct FileSum {
  int64_t size = 0;
  uint32_t crc = 0;
};
bool operator==(const FileSum& a, const FileSum& b);

// What the mark of a switch records.
struct SwitchMark {
  Text log;           // the log's file name (without its folder) as on the disk
  FileSum converted;  // the part of the log that the new files were made of
  FileSum newLog;
  FileSum tree;
  FileSum dups;
  bool backupCopied = false;  // the backup's work name holds a copy, not the log
  FileSum backup;             // that copy, whole
};

// The sum of a file, whole; `prefix` gets the CRC-32 of its first
// prefix.size bytes (a size of -1 when the file is shorter).
FileSum SumOfFile(const Text& name, FileSum& prefix);
// Whether the file under `name` begins with the bytes `sum` describes.
bool FileBeginsWith(const Text& name, const FileSum& sum);

// Makes the mark (exclusively, synced); the caller syncs the folder.
void WriteSwitchMark(const Text& name, const SwitchMark& mark);

// Where the run stood when it was cut off, as far as the next run goes.
enum class SwitchLeft {
  Nothing,   // no mark: the run goes on (leftovers are taken up below)
  Undone,    // the preparation was taken back: the log is unchanged
  Cleared,   // a complete switch's mark went: the run converts as usual
  Finished,  // a switch was finished: the run ends there
};
struct SwitchTakenUp {
  SwitchLeft left = SwitchLeft::Nothing;
  int64_t onlyInBackup = 0;  // whole lines of the backup that the new log lacks
  int64_t tailBytes = 0;     // bytes of the backup after its last whole line
};
// Takes up the switch that an interrupted run left beside the log
// `typedLog` (as the operator typed it; shownLog as the screen shows it).
SwitchTakenUp TakeUpSwitchLeftBehind(const Text& typedLog, const Text& shownLog, const Text& shownBackup);

// The progress of a switch in the run that makes it.
struct SwitchProgress {
  SwitchMark mark;
  bool marked = false;  // the mark is made: the switch has begun
  int renamed = 0;      // renames of SwitchIn done, 0 to 4
};
// After a failure of PrepareSwitch or SwitchIn before its last rename: the
// log, the earlier files and the work files under their names as before,
// on the disk, and then the mark gone. False when a step of it failed too;
// the switch is then left for the next run.
bool UndoSwitch(const ConversionNames& names, SwitchProgress& progress);

// Work files found under a conversion's work names without a mark: each
// is open and locked by this run (0 when there is none).
struct WorkFiles {
  int newLog = 0;
  int tree = 0;
  int dups = 0;
  // A switch's preparation was left (a second name or copy of the log under
  // the backup's work or scratch name, earlier files under names of their own).
  bool preparation = false;
};
// Opens and locks every work file that is there. A work file that another
// run holds ends the run ("<shownBackup> is being changed by another run");
// anything but a plain file of one name under a work name ends it too, as a
// name in the way: Sylvane never makes such a thing, so it is not its own.
WorkFiles TakeLeftovers(const ConversionNames& names, const Text& shownBackup);
bool AnyHeld(const WorkFiles& files);
// Takes back a preparation (durably) and removes the work files: the run
// that left them had not touched the log.
void RemoveLeftovers(WorkFiles& files, const ConversionNames& names);

// For a log that is not there (state 7): true when an interrupted run of an
// earlier version had put it under the backup name; that run is then
// finished, and the caller ends the run.
bool FinishRunCutOffAfterBackup(const Text& typedLog, const Text& shownLog, const Text& shownBackup);

// Whether a new log, tree and duplicates file of these lengths are what a
// conversion of a log of `backupLength` bytes (or of fewer, the log having
// grown since) writes.
bool ConversionFits(int64_t newLog, int64_t tree, int64_t dups, int64_t backupLength);
