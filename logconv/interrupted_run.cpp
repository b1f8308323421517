// Undoing or finishing what an interrupted conversion left.
#include "interrupted_run.h"

#include <algorithm>
#include <cstdint>

#include "dos_errors.h"
#include "file_switch.h"
#include "files.h"
#include "log_tree.h"
#include "name_guard.h"
#include "program.h"
#include "same_file.h"

namespace {

// Fixed locations of the failures of this piece.
constexpr int atLeftoverInTheWay = 530;
constexpr int atLeftoverHeld = 531;
constexpr int atCutOffBackupHeld = 532;
constexpr int atCutOffFinishedMeanwhile = 533;
constexpr int atCutOffDoesNotFit = 534;
constexpr int atCutOffTreeInTheWay = 535;
constexpr int atCutOffDupsInTheWay = 536;
constexpr int atPreparationInTheWay = 537;

int TakeLeftover(const Text& name, const Text& shownBackup) {
  NameFacts facts = FactsOfName(name, false);
  if (facts.kind == NameKind::Missing) return 0;
  Text why = ObstacleOf(facts);
  // Removing one name of a file with others would not remove the file, and
  // a run never makes a second name for its work files.
  if (why.empty() && facts.linkCount > 1) why = "a second name of another file";
  if (!why.empty()) RefuseNameInTheWay(name, why, ObstacleError(facts), atLeftoverInTheWay);
  int f = LockNamedFile(name, shownBackup, atLeftoverHeld);
  if (f == 0) RefuseLockTaken(shownBackup, atLeftoverHeld);
  return f;
}

// A name of a preparation: nothing, a plain file that is a second name of
// `of` (or a copy of one name), else in the way.
bool IsPreparationName(const Text& name, const Text& of) {
  NameFacts facts = FactsOfName(name, false);
  if (facts.kind == NameKind::Missing) return false;
  Text why = ObstacleOf(facts);
  if (why.empty() && facts.linkCount > 1 && !SameFile(facts, FactsOfName(of, false))) {
    why = "a second name of another file";
  }
  if (!why.empty()) RefuseNameInTheWay(name, why, ObstacleError(facts), atPreparationInTheWay);
  return true;
}

// The length of the held file, or of the file under `placed` when the work
// file was renamed there already; -1 when neither is a plain file.
int64_t LengthOf(int held, const Text& placed) {
  if (held != 0) return FileLength(held);
  NameFacts facts = FactsOfName(placed, false);
  return facts.kind == NameKind::Plain ? facts.size : -1;
}

// What a conversion of the backup writes: whole records in the new log and
// the duplicates file, no more of them than the backup has lines, and one
// tree node for every line kept (one zero node for an empty log). Files cut
// short (a run stopped while writing them, before it renamed anything)
// do not pass.
bool WorkFitsBackup(const CutOffRun& run) {
  return ConversionFits(FileLength(run.work.newLog), LengthOf(run.work.tree, run.names.tree),
                        LengthOf(run.work.dups, run.names.dups), FileLength(run.backup));
}

}  // namespace

bool ConversionFits(int64_t newLog, int64_t tree, int64_t dups, int64_t backupLength) {
  if (newLog < 0 || dups < 0 || tree < 0 || newLog % logRecordLength != 0 || dups % logRecordLength != 0) return false;
  int64_t kept = newLog / logRecordLength;
  int64_t backupLines = backupLength / logRecordLength;
  return kept + dups / logRecordLength <= backupLines && tree == std::max<int64_t>(1, kept) * treeNodeLength;
}

WorkFiles TakeLeftovers(const ConversionNames& names, const Text& shownBackup) {
  WorkFiles files;
  files.newLog = TakeLeftover(names.newLogWork, shownBackup);
  files.tree = TakeLeftover(names.treeWork, shownBackup);
  files.dups = TakeLeftover(names.dupsWork, shownBackup);
  // Each is checked: none may be left out by the || below.
  bool backup = IsPreparationName(names.backupWork, names.log);
  bool earlierBackup = IsPreparationName(names.earlierBackup, names.backup);
  bool earlierTree = IsPreparationName(names.earlierTree, names.tree);
  bool earlierDups = IsPreparationName(names.earlierDups, names.dups);
  files.preparation = backup || earlierBackup || earlierTree || earlierDups;
  return files;
}

bool AnyHeld(const WorkFiles& files) {
  return files.newLog != 0 || files.tree != 0 || files.dups != 0 || files.preparation;
}

void RemoveLeftovers(WorkFiles& files, const ConversionNames& names) {
  if (files.preparation) UndoPreparation(names);
  files.preparation = false;
  RemoveHeldFile(files.dups, names.dupsWork);
  RemoveHeldFile(files.tree, names.treeWork);
  RemoveHeldFile(files.newLog, names.newLogWork);
}

bool FindRunCutOffAfterBackup(const Text& typedLog, const Text& shownLog, const Text& shownBackup, CutOffRun& run) {
  // The work file of the new log tells how the log's name was spelled.
  Text workOnDisk = NameOnDisk(BaseName(typedLog) + ".$LG");
  if (workOnDisk.empty()) return false;
  run.names = NamesBesideLog(LogNameFromWork(typedLog, workOnDisk));
  if (FactsOfName(run.names.log, false).kind != NameKind::Missing) return false;
  if (FactsOfName(run.names.backup, false).kind != NameKind::Plain) return false;
  // The backup is the log of the interrupted run: whoever holds it is at
  // work on that run.
  run.backup = LockNamedFile(run.names.backup, shownLog, atCutOffBackupHeld);
  if (run.backup == 0) RefuseLockTaken(shownLog, atCutOffBackupHeld);
  run.work = TakeLeftovers(run.names, shownBackup);
  // Another run finished it while this one waited for the locks.
  if (run.work.newLog == 0 || FactsOfName(run.names.log, false).kind != NameKind::Missing) {
    RefuseLockTaken(shownLog, atCutOffFinishedMeanwhile);
  }
  if (!WorkFitsBackup(run)) {
    RefuseNameInTheWay(run.names.newLogWork, "does not fit " + SpelledOnDisk(run.names.backup), errorFileExists,
                       atCutOffDoesNotFit);
  }
  if (run.work.tree != 0) RefuseIfInTheWay(run.names.tree, atCutOffTreeInTheWay);
  if (run.work.dups != 0) RefuseIfInTheWay(run.names.dups, atCutOffDupsInTheWay);
  return true;
}

void FinishCutOffRun(CutOffRun& run) {
  // Until the new log has its name, what is left is still a run cut off
  // after the backup, and the next run goes on from there; after it, the
  // new set is complete, whether or not the disk confirms the folder.
  BeginFileChange();
  try {
    if (run.work.tree != 0) MoveOver(run.names.treeWork, run.names.tree);
    if (run.work.dups != 0) MoveOver(run.names.dupsWork, run.names.dups);
    RenameFile(run.names.newLogWork, run.names.log);
    SyncFolder(run.names.log);
  } catch (const RunFailure&) {
    EndFileChange();
    throw;
  }
  EndFileChange();
}
