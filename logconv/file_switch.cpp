// The switch from the old files to the new ones.
#include "file_switch.h"

#include "dos_errors.h"
#include "files.h"
#include "program.h"
#include "replacing_files.h"
#include "second_name.h"

namespace {

// Fixed locations of the failures of this piece.
constexpr int atCopyDoesNotFit = 540;

// A second name of the log, or where there can be none a checked copy.
void KeepLogAsBackup(const ConversionNames& names, SwitchProgress& progress) {
  if (LinkFile(names.log, names.backupWork)) return;
  progress.mark.backupCopied = true;
  CopyFile(names.log, names.copyScratch);
  // The log may have grown while it was copied, so the copy is summed over only as many leading
  // bytes as were converted, and that sum is compared.
  FileSum prefix{progress.mark.converted.size, 0};
  progress.mark.backup = SumOfFile(names.copyScratch, prefix);
  if (!(prefix == progress.mark.converted)) {
    DeleteFiles(names.copyScratch);
    RunError(errorDeviceIo, atCopyDoesNotFit,
             "The copy of " + DisplayName(names.log) + " differs from the log; the disk may be failing.");
  }
  RenameFile(names.copyScratch, names.backupWork);
}

// Where nothing plain stands under the name, nothing is kept, so a first run leaves no earlier
// names.
void KeepEarlier(const Text& name, const Text& keptAs) {
  if (FactsOfName(name, false).kind != NameKind::Plain) return;
  if (!LinkFile(name, keptAs)) RenameFile(name, keptAs);
}

}  // namespace

// The pointers refer into `names`, which must outlive the array. Callers loop over the first three
// entries and dereference `earlier`, so the null one has to stay last.
std::array<SwitchRename, 4> SwitchRenames(const ConversionNames& names) {
  return {{{&names.backupWork, &names.backup, &names.earlierBackup},
           {&names.treeWork, &names.tree, &names.earlierTree},
           {&names.dupsWork, &names.dups, &names.earlierDups},
           {&names.newLogWork, &names.log, nullptr}}};
}

// Lengths alone decide what is missing: with a backup of 2000 bytes and a log of 2100, the 100
// bytes from offset 2000 are appended. A repeated call adds only what came since.
void TopUpBackup(int log, const Text& backup) {
  int f = FreeFileNumber();
  if (!OpenPlainFile(f, backup, true)) return;
  int64_t from = FileLength(f);
  int64_t length = FileLength(log);
  if (length > from) {
    SetPosition(log, from);
    Text rest = ReadBytes(log, length - from);
    SetPosition(f, from);
    WriteBytes(f, rest);
    FlushFile(f);
  }
  CloseFile(f);
}

void PrepareSwitch(const ConversionNames& names, SwitchProgress& progress) {
  // Must precede WriteSwitchMark, as it fills in the mark's `backupCopied` and `backup`.
  KeepLogAsBackup(names, progress);
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  for (int i = 0; i < 3; ++i) KeepEarlier(*renames[i].placed, *renames[i].earlier);
  SyncFolder(names.log);
  WriteSwitchMark(names.switchMark, progress.mark);
  progress.marked = true;
  SyncFolder(names.log);
}

void SwitchIn(const ConversionNames& names, SwitchProgress& progress, int log) {
  for (const SwitchRename& rename : SwitchRenames(names)) {
    // By this last pass the first has already moved the backup to its final name.
    if (rename.placed == &names.log && progress.mark.backupCopied) TopUpBackup(log, names.backup);
    MoveOver(*rename.work, *rename.placed);
    // Counted only once MoveOver returns, so a failure leaves the number of renames done.
    ++progress.renamed;
  }
  // A tester that had the old log open when it lost its name wrote to it.
  if (progress.mark.backupCopied) TopUpBackup(log, names.backup);
  SyncFolder(names.log);
}

void EndSwitch(const ConversionNames& names) {
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  for (int i = 0; i < 3; ++i) {
    if (FactsOfName(*renames[i].earlier, false).kind != NameKind::Missing) DeleteFiles(*renames[i].earlier);
  }
  // The mark goes last, so a cut-off during the loop still leaves it.
  DeleteFiles(names.switchMark);
}
