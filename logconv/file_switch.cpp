// The switch from the old files to the new ones.
#include "file_switch.h"

#include <array>
#include <utility>

#include "files.h"
#include "program.h"
#include "same_file.h"
#include "second_name.h"

namespace {

bool IsThere(const Text& name) { return FactsOfName(name, false).kind != NameKind::Missing; }

// The earlier files and the names that keep them during the switch.
struct Earlier {
  const Text* name;
  const Text* keptAs;
};

void ForEachEarlier(const ConversionNames& names, void (*step)(const Text& name, const Text& keptAs)) {
  const Earlier earlier[] = {
      {&names.backup, &names.earlierBackup}, {&names.tree, &names.earlierTree}, {&names.dups, &names.earlierDups}};
  for (const Earlier& e : earlier) step(*e.name, *e.keptAs);
}

// A second name for `name`, or where there can be none a copy.
int64_t SecondNameOrCopy(const Text& name, const Text& newName, bool& copied) {
  copied = !LinkFile(name, newName);
  return copied ? CopyFile(name, newName) : 0;
}

void KeepEarlier(const Text& name, const Text& keptAs) {
  if (FactsOfName(name, false).kind != NameKind::Plain) return;
  if (!LinkFile(name, keptAs)) RenameFile(name, keptAs);
}

// Back under its own name, or (when that still holds it) only the extra name goes.
void PutEarlierBack(const Text& name, const Text& keptAs) {
  if (!IsThere(keptAs)) return;
  if (IsThere(name)) {
    DeleteFiles(keptAs);
  } else {
    RenameFile(keptAs, name);
  }
}

void ForgetEarlier(const Text&, const Text& keptAs) {
  if (IsThere(keptAs)) DeleteFiles(keptAs);
}

// The renames of the switch in their order, each work name over its own:
// the log's name last, so that it holds the old log until the new set is in.
std::array<std::pair<const Text*, const Text*>, 4> SwitchRenames(const ConversionNames& names) {
  return {{{&names.backupWork, &names.backup},
           {&names.treeWork, &names.tree},
           {&names.dupsWork, &names.dups},
           {&names.newLogWork, &names.log}}};
}

// A work file that was put in place goes back to its work name, and the
// earlier file (if any) back to the place.
void TakeBack(const Text& work, const Text& placed, const Text& keptAs) {
  MoveOver(placed, work);
  if (IsThere(keptAs)) MoveOver(keptAs, placed);
}

}  // namespace

void PrepareSwitch(const ConversionNames& names, SwitchProgress& progress) {
  progress.copiedLength = SecondNameOrCopy(names.log, names.backupWork, progress.backupCopied);
  ForEachEarlier(names, KeepEarlier);
  SyncFolder(names.log);
  int f = FreeFileNumber();
  OpenNewFile(f, names.switchMark, FileMode::Binary);
  progress.marked = true;
  CloseFile(f);
  SyncFolder(names.log);
}

void SwitchIn(const ConversionNames& names, SwitchProgress& progress) {
  for (const auto& [work, name] : SwitchRenames(names)) {
    MoveOver(*work, *name);
    ++progress.renamed;
  }
  SyncFolder(names.log);
}

void EndSwitch(const ConversionNames& names) {
  ForEachEarlier(names, ForgetEarlier);
  DeleteFiles(names.switchMark);
}

bool UndoSwitch(const ConversionNames& names, SwitchProgress& progress) {
  try {
    if (progress.renamed >= 4) {
      // The log's name holds the new log and must go on holding a log: the
      // new log and the old one get their work names again first, then the
      // old one takes the log's name back.
      bool copied = false;
      SecondNameOrCopy(names.log, names.newLogWork, copied);
      SecondNameOrCopy(names.backup, names.backupWork, copied);
      MoveOver(names.backup, names.log);
      if (IsThere(names.earlierBackup)) MoveOver(names.earlierBackup, names.backup);
    }
    if (progress.renamed >= 3) TakeBack(names.dupsWork, names.dups, names.earlierDups);
    if (progress.renamed >= 2) TakeBack(names.treeWork, names.tree, names.earlierTree);
    if (progress.renamed == 1 || progress.renamed == 2 || progress.renamed == 3) {
      TakeBack(names.backupWork, names.backup, names.earlierBackup);
    }
    progress.renamed = 0;
    UndoPreparation(names);
    progress.marked = false;
    SyncFolder(names.log);
    return true;
  } catch (const RunFailure&) {
    return false;
  }
}

bool SwitchWasBegun(const ConversionNames& names) { return IsThere(names.switchMark); }

void FinishSwitch(const ConversionNames& names) {
  for (const auto& [work, name] : SwitchRenames(names)) {
    if (!IsThere(*work)) continue;
    if (SameFile(FactsOfName(*work, false), FactsOfName(*name, false))) {
      DeleteFiles(*work);
    } else {
      MoveOver(*work, *name);
    }
  }
  SyncFolder(names.log);
  EndSwitch(names);
}

bool AnyPreparation(const ConversionNames& names) {
  return IsThere(names.backupWork) || IsThere(names.earlierBackup) || IsThere(names.earlierTree) ||
         IsThere(names.earlierDups);
}

void UndoPreparation(const ConversionNames& names) {
  ForEachEarlier(names, PutEarlierBack);
  if (IsThere(names.switchMark)) DeleteFiles(names.switchMark);
  if (IsThere(names.backupWork)) DeleteFiles(names.backupWork);
}
