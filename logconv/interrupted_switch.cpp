// Taking up what an interrupted conversion left: the states are listed in
// interrupted_switch.h.
#include "interrupted_switch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "crc32.h"
#include "dos_errors.h"
#include "file_switch.h"
#include "files.h"
#include "log_tree.h"
#include "name_guard.h"
#include "program.h"
#include "replacing_files.h"
#include "same_file.h"

namespace {

// Fixed locations of the failures of this piece.
constexpr int atLeftoverInTheWay = 541;
constexpr int atLeftoverHeld = 542;
constexpr int atCutOffBackupHeld = 543;
constexpr int atCutOffFinishedMeanwhile = 544;
constexpr int atCutOffDoesNotFit = 545;
constexpr int atCutOffTreeInTheWay = 546;
constexpr int atCutOffDupsInTheWay = 547;
constexpr int atPreparationInTheWay = 548;
constexpr int atMarkInTheWay = 549;
constexpr int atMarkOfAnotherLog = 550;
constexpr int atMarkLogHeld = 551;
constexpr int atMarkWorkHeld = 552;
constexpr int atMarkDoesNotFit = 553;
constexpr int atMarkUnreadable = 554;

// The first line of a mark that records what it is for.
constexpr const char* markHeading = "Sylvane switch 2";
constexpr int64_t sumPiece = 1 << 20;

bool IsThere(const Text& name) { return FactsOfName(name, false).kind != NameKind::Missing; }

Text SumText(const FileSum& sum) { return std::to_string(sum.size) + " " + CrcText(sum.crc); }

// ---- the mark ----

struct ReadMark {
  bool recorded = false;  // a mark of this version, read whole
  SwitchMark mark;
};

bool ParseSum(const Text& value, FileSum& sum) {
  size_t blank = value.find(' ');
  if (blank == Text::npos || blank == 0 || value.size() != blank + 9) return false;
  for (size_t i = 0; i < blank; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
  }
  sum.size = std::stoll(value.substr(0, blank));
  sum.crc = HexTextToLong(value.substr(blank + 1));
  return true;
}

// A mark that is empty (the version before made it so) or not whole reads
// as one that records nothing.
ReadMark ReadSwitchMark(const Text& name) {
  ReadMark read;
  int f = FreeFileNumber();
  if (!OpenPlainFile(f, name, false)) RunError(errorFileAccess, atMarkUnreadable);
  Text bytes = ReadBytes(f, std::min<int64_t>(FileLength(f), 4096));
  CloseFile(f);
  std::vector<Text> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == Text::npos) return read;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() != 8 || lines[0] != markHeading || lines[7] != "end") return read;
  SwitchMark& mark = read.mark;
  auto field = [&](int i, const char* key, Text& value) {
    Text prefix = Text(key) + " ";
    if (lines[i].compare(0, prefix.size(), prefix) != 0) return false;
    value = lines[i].substr(prefix.size());
    return true;
  };
  Text value;
  if (!field(1, "log", mark.log) || mark.log.empty()) return read;
  if (!field(2, "converted", value) || !ParseSum(value, mark.converted)) return read;
  if (!field(3, "new", value) || !ParseSum(value, mark.newLog)) return read;
  if (!field(4, "tree", value) || !ParseSum(value, mark.tree)) return read;
  if (!field(5, "dups", value) || !ParseSum(value, mark.dups)) return read;
  if (!field(6, "backup", value)) return read;
  if (value != "link") {
    if (value.compare(0, 5, "copy ") != 0 || !ParseSum(value.substr(5), mark.backup)) return read;
    mark.backupCopied = true;
  }
  read.recorded = true;
  return read;
}

// ---- the state of the renames ----

// How many of the switch's renames were done: the work names of those are
// gone, the others there; -1 when the names fit no such point.
int RenamesDone(const ConversionNames& names) {
  int done = 0;
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  for (const SwitchRename& rename : renames) {
    if (IsThere(*rename.work)) break;
    ++done;
  }
  for (int i = done; i < 4; ++i) {
    if (!IsThere(*renames[i].work)) return -1;
  }
  return done;
}

bool WholeFileIs(const Text& name, const FileSum& sum) {
  FileSum none;
  return FactsOfName(name, false).kind == NameKind::Plain && SumOfFile(name, none) == sum;
}

// Whether the files are what the mark recorded, `done` renames made.
bool FilesFitMark(const ConversionNames& names, const SwitchMark& mark, int done) {
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  // The backup: the log itself under a second name, or a copy of it that
  // may have had lines added at its end.
  const Text& backup = done >= 1 ? names.backup : names.backupWork;
  if (mark.backupCopied) {
    if (!(done >= 1 ? FileBeginsWith(backup, mark.backup) : WholeFileIs(backup, mark.backup))) return false;
  } else if (done < 4 ? !SameFile(FactsOfName(backup, false), FactsOfName(names.log, false))
                      : !FileBeginsWith(backup, mark.converted)) {
    return false;
  }
  const FileSum* sums[] = {nullptr, &mark.tree, &mark.dups};
  for (int i = 1; i < 3; ++i) {
    if (!WholeFileIs(i < done ? *renames[i].placed : *renames[i].work, *sums[i])) return false;
  }
  if (done == 4) return FileBeginsWith(names.log, mark.newLog);
  return WholeFileIs(names.newLogWork, mark.newLog) && FileBeginsWith(names.log, mark.converted);
}

int64_t SizeOf(const Text& name) {
  NameFacts facts = FactsOfName(name, false);
  return facts.kind == NameKind::Plain ? facts.size : -1;
}

// A mark that records nothing: the files fit a conversion of this log.
bool FilesFitLog(const ConversionNames& names, int done, int log) {
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  auto sizeAt = [&](int i) { return SizeOf(i < done ? *renames[i].placed : *renames[i].work); };
  int64_t logLength = done < 4 ? FileLength(log) : SizeOf(names.backup);
  const Text& backup = done >= 1 ? names.backup : names.backupWork;
  if (done < 4 && !SameFile(FactsOfName(backup, false), FactsOfName(names.log, false)) &&
      (SizeOf(backup) < 0 || SizeOf(backup) > logLength)) {
    return false;
  }
  return ConversionFits(sizeAt(3), sizeAt(1), sizeAt(2), logLength);
}

// ---- taking back ----

// Back under its own name, or (when that still holds it) only the extra name goes.
void PutEarlierBack(const Text& name, const Text& keptAs) {
  if (!IsThere(keptAs)) return;
  if (IsThere(name)) {
    DeleteFiles(keptAs);
  } else {
    RenameFile(keptAs, name);
  }
}

// The earlier files under their names again, the log's second name or copy
// gone, all of it on the disk; only then the mark goes, so that a run cut
// off meanwhile is taken up again the same way.
void UndoPreparation(const ConversionNames& names) {
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  for (int i = 0; i < 3; ++i) PutEarlierBack(*renames[i].placed, *renames[i].earlier);
  for (const Text* name : {&names.backupWork, &names.copyScratch}) {
    if (IsThere(*name)) DeleteFiles(*name);
  }
  SyncFolder(names.log);
  if (IsThere(names.switchMark)) DeleteFiles(names.switchMark);
}

// A work file that was put in place goes back to its work name, and the
// earlier file (if any) back to the place.
void TakeBack(const SwitchRename& rename) {
  MoveOver(*rename.placed, *rename.work);
  if (IsThere(*rename.earlier)) MoveOver(*rename.earlier, *rename.placed);
}

void RemoveWork(int& f, const Text& name) {
  if (f != 0) {
    RemoveHeldFile(f, name);
  } else if (IsThere(name)) {
    DeleteFiles(name);
  }
}

// ---- leftovers without a mark ----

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

// ---- the version that renamed the log first ----

struct CutOffRun {
  ConversionNames names;
  int backup = 0;  // the original log, under the backup name, locked
  WorkFiles work;
};

// The length of the held file, or of the file under `placed` when the work
// file was renamed there already; -1 when neither is a plain file.
int64_t LengthOf(int held, const Text& placed) { return held != 0 ? FileLength(held) : SizeOf(placed); }

bool FindRunCutOff(const Text& typedLog, const Text& shownLog, const Text& shownBackup, CutOffRun& run) {
  // The work file of the new log tells how the log's name was spelled.
  Text workOnDisk = NameOnDisk(BaseName(typedLog) + ".$LG");
  if (workOnDisk.empty()) return false;
  run.names = NamesBesideLog(LogNameFromWork(typedLog, workOnDisk));
  if (IsThere(run.names.log) || IsThere(run.names.switchMark)) return false;
  if (FactsOfName(run.names.backup, false).kind != NameKind::Plain) return false;
  // The backup is the log of the interrupted run: whoever holds it is at
  // work on that run.
  run.backup = LockNamedFile(run.names.backup, shownLog, atCutOffBackupHeld);
  if (run.backup == 0) RefuseLockTaken(shownLog, atCutOffBackupHeld);
  run.work = TakeLeftovers(run.names, shownBackup);
  // Another run finished it while this one waited for the locks.
  if (run.work.newLog == 0 || IsThere(run.names.log)) RefuseLockTaken(shownLog, atCutOffFinishedMeanwhile);
  bool fits = ConversionFits(FileLength(run.work.newLog), LengthOf(run.work.tree, run.names.tree),
                             LengthOf(run.work.dups, run.names.dups), FileLength(run.backup));
  if (!fits) {
    RefuseNameInTheWay(run.names.newLogWork, "does not fit " + SpelledOnDisk(run.names.backup), errorFileExists,
                       atCutOffDoesNotFit);
  }
  if (run.work.tree != 0) RefuseIfInTheWay(run.names.tree, atCutOffTreeInTheWay);
  if (run.work.dups != 0) RefuseIfInTheWay(run.names.dups, atCutOffDupsInTheWay);
  return true;
}

// ---- finishing ----

// The renames not yet done, in the switch's order; a backup that is a copy
// gets what the tester appended to the old log before the log's name goes
// to the new one, and once more after.
void FinishRenames(const ConversionNames& names, int done, int log) {
  bool copied =
      !SameFile(FactsOfName(done >= 1 ? names.backup : names.backupWork, false), FactsOfName(names.log, false));
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  for (int i = done; i < 4; ++i) {
    if (i == 3 && copied) TopUpBackup(log, names.backup);
    if (SameFile(FactsOfName(*renames[i].work, false), FactsOfName(*renames[i].placed, false))) {
      DeleteFiles(*renames[i].work);
    } else {
      MoveOver(*renames[i].work, *renames[i].placed);
    }
  }
  if (done < 4 && copied) TopUpBackup(log, names.backup);
  SyncFolder(names.log);
  EndSwitch(names);
}

}  // namespace

bool operator==(const FileSum& a, const FileSum& b) { return a.size == b.size && a.crc == b.crc; }

FileSum SumOfFile(const Text& name, FileSum& prefix) {
  int f = FreeFileNumber();
  if (!OpenPlainFile(f, name, false)) RunError(errorFileNotFound, atMarkUnreadable);
  std::vector<char> piece(sumPiece);
  uint32_t crc = 0xFFFFFFFF;
  int64_t total = 0;
  bool prefixSeen = prefix.size == 0;
  uint32_t prefixCrc = 0;
  for (;;) {
    int64_t want = sumPiece;
    // A piece ends where the prefix does, so that its CRC is seen on the way.
    if (!prefixSeen) want = std::min<int64_t>(want, prefix.size - total);
    int64_t got = ReadBytesInto(f, piece.data(), want);
    crc = Crc32Update(piece.data(), static_cast<size_t>(got), crc);
    total += got;
    if (!prefixSeen && total == prefix.size) {
      prefixSeen = true;
      prefixCrc = ~crc;
    }
    if (got < want) break;
  }
  CloseFile(f);
  if (prefixSeen) {
    prefix.crc = prefixCrc;
  } else {
    prefix = FileSum{-1, 0};
  }
  return FileSum{total, ~crc};
}

bool FileBeginsWith(const Text& name, const FileSum& sum) {
  if (FactsOfName(name, false).kind != NameKind::Plain) return false;
  FileSum prefix{sum.size, 0};
  SumOfFile(name, prefix);
  return prefix == sum;
}

void WriteSwitchMark(const Text& name, const SwitchMark& mark) {
  Text text = Text(markHeading) + "\n" + "log " + mark.log + "\n" + "converted " + SumText(mark.converted) + "\n" +
              "new " + SumText(mark.newLog) + "\n" + "tree " + SumText(mark.tree) + "\n" + "dups " +
              SumText(mark.dups) + "\n" + "backup " + (mark.backupCopied ? "copy " + SumText(mark.backup) : "link") +
              "\n" + "end\n";
  int f = FreeFileNumber();
  OpenNewFile(f, name, FileMode::Binary);
  WriteBytes(f, text);
  FlushFile(f);
  CloseFile(f);
}

SwitchTakenUp TakeUpSwitchLeftBehind(const Text& typedLog, const Text& shownLog, const Text& shownBackup) {
  SwitchTakenUp taken;
  Text onDisk = NameOnDisk(typedLog);
  if (onDisk.empty()) return taken;
  ConversionNames names = NamesBesideLog(FolderPart(typedLog) + onDisk);
  if (!IsThere(names.switchMark)) return taken;
  RefuseIfInTheWay(names.switchMark, atMarkInTheWay);
  ReadMark read = ReadSwitchMark(names.switchMark);
  if (read.recorded && read.mark.log != onDisk) {
    Text other = FolderPart(shownLog) + UpperCase(read.mark.log);
    RunError(errorFileExists, atMarkOfAnotherLog,
             DisplayName(BaseName(shownLog) + ".$SW") + " belongs to an interrupted conversion of " +
                 DisplayName(other) + "; run sylvane " + DisplayName(other) + " to finish it.");
  }
  int log = LockNamedFile(names.log, shownLog, atMarkLogHeld);
  if (log == 0) return taken;
  // Another run took it up while this one waited.
  if (!IsThere(names.switchMark)) {
    CloseQuietly(log);
    return taken;
  }
  // A run on a log of the same base name holds its work files.
  int held[4] = {};
  const std::array<SwitchRename, 4> renames = SwitchRenames(names);
  for (int i = 1; i < 4; ++i) {
    NameFacts facts = FactsOfName(*renames[i].work, false);
    if (facts.kind == NameKind::Missing || SameFile(facts, FactsOfName(*renames[i].placed, false))) continue;
    RefuseIfInTheWay(*renames[i].work, atMarkWorkHeld);
    held[i] = LockNamedFile(*renames[i].work, shownBackup, atMarkWorkHeld);
  }
  int done = RenamesDone(names);
  bool fits = done >= 0 && (read.recorded ? FilesFitMark(names, read.mark, done) : FilesFitLog(names, done, log));
  BeginFileChange();
  if (!fits) {
    if (done != 0) {
      EndFileChange();
      RefuseNameInTheWay(names.switchMark, "the files beside it are not those it describes", errorFileExists,
                         atMarkDoesNotFit);
    }
    UndoPreparation(names);
    for (int i = 1; i < 4; ++i) RemoveWork(held[i], *renames[i].work);
    EndFileChange();
    CloseQuietly(log);
    taken.left = SwitchLeft::Undone;
    return taken;
  }
  FinishRenames(names, done, log);
  EndFileChange();
  for (int& f : held) CloseQuietly(f);
  CloseQuietly(log);
  // A mark that records nothing leaves the new files to tell what was converted.
  int64_t converted = read.recorded ? read.mark.converted.size : SizeOf(names.log) + SizeOf(names.dups);
  if (done == 4 && !read.recorded) converted = SizeOf(names.backup);
  int64_t backupLength = SizeOf(names.backup);
  taken.onlyInBackup = std::max<int64_t>(0, backupLength / logRecordLength - converted / logRecordLength);
  taken.tailBytes = backupLength % logRecordLength;
  bool lineOnlyInBackup = taken.onlyInBackup > 0 || taken.tailBytes > 0;
  taken.left = done == 4 && !lineOnlyInBackup ? SwitchLeft::Cleared : SwitchLeft::Finished;
  return taken;
}

bool UndoSwitch(const ConversionNames& names, SwitchProgress& progress) {
  try {
    const std::array<SwitchRename, 4> renames = SwitchRenames(names);
    for (int i = progress.renamed - 1; i >= 0; --i) TakeBack(renames[i]);
    progress.renamed = 0;
    UndoPreparation(names);
    progress.marked = false;
    return true;
  } catch (const RunFailure&) {
    return false;
  }
}

WorkFiles TakeLeftovers(const ConversionNames& names, const Text& shownBackup) {
  WorkFiles files;
  files.newLog = TakeLeftover(names.newLogWork, shownBackup);
  files.tree = TakeLeftover(names.treeWork, shownBackup);
  files.dups = TakeLeftover(names.dupsWork, shownBackup);
  // Each is checked: none may be left out by the || below.
  bool backup = IsPreparationName(names.backupWork, names.log);
  bool scratch = IsPreparationName(names.copyScratch, names.log);
  bool earlierBackup = IsPreparationName(names.earlierBackup, names.backup);
  bool earlierTree = IsPreparationName(names.earlierTree, names.tree);
  bool earlierDups = IsPreparationName(names.earlierDups, names.dups);
  files.preparation = backup || scratch || earlierBackup || earlierTree || earlierDups;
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

bool FinishRunCutOffAfterBackup(const Text& typedLog, const Text& shownLog, const Text& shownBackup) {
  CutOffRun run;
  if (!FindRunCutOff(typedLog, shownLog, shownBackup, run)) return false;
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
  return true;
}

bool ConversionFits(int64_t newLog, int64_t tree, int64_t dups, int64_t backupLength) {
  if (newLog < 0 || dups < 0 || tree < 0 || newLog % logRecordLength != 0 || dups % logRecordLength != 0) return false;
  int64_t kept = newLog / logRecordLength;
  int64_t backupLines = backupLength / logRecordLength;
  return kept + dups / logRecordLength <= backupLines && tree == std::max<int64_t>(1, kept) * treeNodeLength;
}
