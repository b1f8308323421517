// Undoing or finishing what an interrupted conversion left.
#include "interrupted_run.h"

#include <algorithm>
#include <cstdint>

#include "dos_errors.h"
#include "files.h"
#include "log_tree.h"
#include "name_guard.h"
#include "program.h"

namespace {

int TakeLeftover(const Text& name, const Text& shownBackup) {
  NameFacts facts = FactsOfName(name, false);
  if (facts.kind == NameKind::Missing) return 0;
  Text why = ObstacleOf(facts);
  // Removing one name of a file with others would not remove the file, and
  // a run never makes a second name for its work files.
  if (why.empty() && facts.linkCount > 1) why = "a second name of another file";
  if (!why.empty()) RefuseNameInTheWay(name, why, ObstacleError(facts));
  int f = LockNamedFile(name, shownBackup);
  if (f == 0) RefuseLockTaken(shownBackup);
  return f;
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
  int64_t newLog = FileLength(run.work.newLog);
  int64_t dups = LengthOf(run.work.dups, run.names.dups);
  int64_t tree = LengthOf(run.work.tree, run.names.tree);
  int64_t backupLines = FileLength(run.backup) / logRecordLength;
  if (dups < 0 || tree < 0 || newLog % logRecordLength != 0 || dups % logRecordLength != 0) return false;
  int64_t kept = newLog / logRecordLength;
  return kept + dups / logRecordLength <= backupLines && tree == std::max<int64_t>(1, kept) * treeNodeLength;
}

}  // namespace

WorkFiles TakeLeftovers(const ConversionNames& names, const Text& shownBackup) {
  WorkFiles files;
  files.newLog = TakeLeftover(names.newLogWork, shownBackup);
  files.tree = TakeLeftover(names.treeWork, shownBackup);
  files.dups = TakeLeftover(names.dupsWork, shownBackup);
  return files;
}

bool AnyHeld(const WorkFiles& files) { return files.newLog != 0 || files.tree != 0 || files.dups != 0; }

void RemoveLeftovers(WorkFiles& files, const ConversionNames& names) {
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
  run.backup = LockNamedFile(run.names.backup, shownLog);
  if (run.backup == 0) RefuseLockTaken(shownLog);
  run.work = TakeLeftovers(run.names, shownBackup);
  // Another run finished it while this one waited for the locks.
  if (run.work.newLog == 0 || FactsOfName(run.names.log, false).kind != NameKind::Missing) RefuseLockTaken(shownLog);
  if (!WorkFitsBackup(run)) {
    RefuseNameInTheWay(run.names.newLogWork, "does not fit " + SpelledOnDisk(run.names.backup), errorFileExists);
  }
  if (run.work.tree != 0) RefuseIfInTheWay(run.names.tree);
  if (run.work.dups != 0) RefuseIfInTheWay(run.names.dups);
  return true;
}

void FinishCutOffRun(CutOffRun& run) {
  BeginFileChange();
  bool newLogPlaced = false;
  try {
    if (run.work.tree != 0) MoveOver(run.names.treeWork, run.names.tree);
    if (run.work.dups != 0) MoveOver(run.names.dupsWork, run.names.dups);
    RenameFile(run.names.newLogWork, run.names.log);
    newLogPlaced = true;
    SyncFolder(run.names.log);
  } catch (const RunFailure&) {
    // Until the new log has its name, what is left is still a run cut off
    // after the backup, and the next run goes on from there. After it, a
    // failed sync would leave a finished look that the disk may not hold:
    // the log goes back under its own name, for a conversion of its own.
    if (newLogPlaced) {
      try {
        MoveOver(run.names.backup, run.names.log);
      } catch (const RunFailure&) {
      }
    }
    EndFileChange();
    throw;
  }
  EndFileChange();
}
