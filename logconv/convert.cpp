// The whole run of Sylvane: checks, confirmation, conversion, summary.
//
// The log is converted where it lies and changes only once everything the
// run writes is complete and on the disk:
//   1. the log is opened and locked, and stays so to the end of the run;
//   2. the new log, the tree and the duplicates go to work files in the
//      log's folder (log_names.h), made by exclusive creation, so that no
//      entry planted under one of those names is ever written through;
//   3. the work files and the folder are synced;
//   4. the renames: the log to the backup name, the tree's and the
//      duplicates' work files to their names, the new log's work file to
//      the log's name; then the folder is synced again.
// At every instant the original log is whole under its own name or under
// the backup name; an earlier backup, tree and duplicates file stay until
// the new ones replace them. A failure undoes the run: the work files go and
// the log is under its own name again. A run that is killed leaves what the
// next run recognises and undoes or finishes before its question
// (interrupted_run.h).
//
// Two runs on one log. The lock is on the log's file (flock, per open file),
// held from before the question to the end. A second run B that arrives
// while run A is
//   - not yet locked: one of them gets the lock, the other waits about a
//     second and gives up (lock taken, error 70); if the winner has finished
//     by then, the loser finds the log replaced (IsStillNamed) and starts
//     again on the new log, like any later run;
//   - at the question or writing its work files: B finds the log's lock held;
//   - between its first rename and its last (no file under the log's name):
//     B looks for a run cut off after the backup and locks the backup, which
//     is A's log, held by A;
//   - after its last rename: B opens the new log, which A holds through its
//     open work file, until A has synced the folder and printed its summary;
//   - undoing or finishing an interrupted run: A holds the same locks as
//     above (the log, or the backup and every work file).
// Logs that share a base name (A.LOG and A.TXT) share their backup, tree,
// duplicates and work files: a run holds its work files locked from their
// creation, and a run that finds one held ends as a lock taken; until then
// the two do not meet. Logs with other base names never meet at all.
#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "clock.h"
#include "dos_errors.h"
#include "files.h"
#include "interrupted_run.h"
#include "keyboard.h"
#include "log_names.h"
#include "log_tree.h"
#include "name_guard.h"
#include "page_aligned.h"
#include "program.h"
#include "program_info.h"
#include "same_file.h"
#include "screen.h"
#include "text.h"

namespace {

constexpr double linesPerMinute = 1050;
// Line numbers are 32-bit, in the tree and on the screen.
constexpr int64_t mostLogLines = 0xFFFFFFFF;
// Records moved per read or write: about 256 KiB, enough to go past the file
// layer's own buffer straight to the host, small enough to stay in the
// processor's cache between the read, the sorting out and the write.
constexpr uint32_t recordsPerChunk = 3750;
// The progress line is for the operator's eye; redrawing it for every line
// would cost more than the conversion itself.
constexpr int64_t progressIntervalMs = 100;

struct RunValues {
  // The names as the screen shows them: the command tail in capitals.
  Text logName;
  Text oldLogName;
  Text treeName;
  Text dupName;
  // The names as the disk spells them.
  ConversionNames names;
  int64_t lineCount = 0;
  Text startTime;
};

// The files the run holds, so that a failure can undo exactly what the run
// did: the log (locked from the start), the work files an interrupted run
// left, and this run's own work files (0 when not made).
struct ConversionState {
  int log = 0;
  WorkFiles leftovers;
  int tree = 0;
  int newLog = 0;
  int dups = 0;
  bool started = false;   // the conversion has begun making its files
  bool renaming = false;  // inside the renames, signals held back
};

struct ConversionSummary {
  uint32_t dupCount = 0;
  uint32_t worstCase = 0;
};

RunValues run;
ConversionState state;

[[noreturn]] void RefuseLog(const Text& reason) {
  PrintText("Log file: ");
  PrintText(DisplayName(run.logName));
  PrintLine(reason);
  PrintHelpHint(run.logName, "sylvane");
  EndProgram(1);
}

bool IsDirectory(const Text& name) {
  return FindFirst(name, attributeDirectory) && (FoundAttributes() & attributeDirectory) != 0;
}

void PrintBanner() {
  PrintLine("Sylvane " + VersionText(sylvaneVersionNumber) + ", Norvath 4.0 Log Conversion Utility");
  PrintLine("Copyright (C) the Norvath package authors. All rights reserved.");
  PrintLineEnd();
}

// A log that is not there may be one that an interrupted run had put under
// the backup name: then that run is finished, and this one ends there (a
// conversion of the new log would replace the backup, the only copy of the
// lines that went to the duplicates file).
void FinishRunCutOffAfterBackup() {
  if (HasWildcards(run.logName) || HasReservedExtension(run.logName)) return;
  if (FactsOfName(run.logName, false).kind != NameKind::Missing) return;
  CutOffRun cutOff;
  if (!FindRunCutOffAfterBackup(run.logName, run.logName, run.oldLogName, cutOff)) return;
  PrintBanner();
  FinishCutOffRun(cutOff);
  PrintLine("An interrupted run had left " + DisplayName(run.logName) + " as " + DisplayName(run.oldLogName) + ".");
  PrintLine("Its conversion is finished now.");
  PrintLine("Done!");
  EndProgram(0);
}

// Everything that can be known without changing a file: a name that is no
// single plain file, or that the run's own files would overwrite, is
// refused here. Returns what the log's name leads to.
NameFacts CheckLogName() {
  if (!FileExists(run.logName)) {
    FinishRunCutOffAfterBackup();
    RefuseLog(" doesn't exist!");
  }
  if (HasWildcards(run.logName) || IsDirectory(run.logName)) RefuseLog(" is not a single file!");
  if (HasReservedExtension(run.logName)) RefuseLog(" has a reserved extension (.OLD, .TRE or .DUP)!");
  Text onDisk = NameOnDisk(run.logName);
  if (onDisk.empty()) RefuseLog(" doesn't exist!");
  run.names = NamesBesideLog(FolderPart(run.logName) + onDisk);
  // Two files that differ only in case hold one DOS name: the new log could
  // take the place of neither without the other answering to it.
  for (const Text& twin : NamesIgnoringCase(run.names.log)) {
    if (twin != onDisk) RefuseLog(" has a twin in another case: " + twin + "!");
  }
  // A log that is one of its own backup, tree or duplicates files would be
  // replaced by the conversion of itself.
  NameFacts log = FactsOfName(run.names.log, true);
  const std::pair<const Text*, const Text*> derived[] = {
      {&run.names.backup, &run.oldLogName}, {&run.names.tree, &run.treeName}, {&run.names.dups, &run.dupName}};
  for (const auto& [name, shown] : derived) {
    if (SameFile(log, FactsOfName(*name, true))) RefuseLog(" is the same file as " + DisplayName(*shown) + "!");
  }
  NameFacts entry = FactsOfName(run.names.log, false);
  if (entry.kind == NameKind::Link) RefuseLog(" is a link; name the log itself!");
  if (entry.kind != NameKind::Plain) RefuseLog(" is not a plain file!");
  return entry;
}

// Checks the log and locks it. A log replaced while this run waited for the
// lock (another run converted it) is looked at once more from the start.
void TakeTheLog() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    NameFacts checked = CheckLogName();
    state.log = LockNamedFile(run.names.log, run.logName);
    if (state.log == 0) continue;
    if (SameFile(checked, FactsOfName(run.names.log, false))) return;
    CloseQuietly(state.log);
  }
  RefuseLockTaken(run.logName);
}

// The backup, tree and duplicates files are replaced by renames, which
// never write through a link but would take a link's or a device's name:
// anything but a plain file under those names is not the run's to replace.
void CheckNamesInTheWay() {
  for (const Text* name : {&run.names.backup, &run.names.tree, &run.names.dups}) RefuseIfInTheWay(*name);
}

void PrintOldLogLine() {
  PrintText("Old LOG file: ");
  PrintText(DisplayName(run.logName));
  PrintText(", (");
  PrintNumber(static_cast<double>(run.lineCount));
  PrintText(" lines, ");
  PrintText("Approx. ");
  PrintText(EstimateText(run.lineCount));
  PrintText(" minute(s))");
  PrintLineEnd();
}

bool OperatorConfirms() {
  Text answer = InputLine("Do you want to proceed (y/N)", true);
  return UpperCase(FirstInputField(answer)) == "Y";
}

void PrintOutputNames() {
  PrintLineEnd();
  PrintLine("New LOG file: " + DisplayName(run.logName));
  PrintLine("    TRE file: " + DisplayName(run.treeName));
  PrintLine("    DUP file: " + DisplayName(run.dupName));
  PrintLineEnd();
}

// A work file of this run: created, never opened through an entry that was
// there, and locked at once, so that a run on a log of the same base name
// cannot take it for a leftover.
void MakeWorkFile(int& f, const Text& name) {
  f = FreeFileNumber();
  try {
    OpenNewFile(f, name, FileMode::Binary);
  } catch (const RunFailure& failure) {
    f = 0;
    if (failure.errorNumber == errorFileExists) {
      RefuseNameInTheWay(name, "made during this run", errorFileExists);
    }
    throw;
  }
  if (!TryLockFile(f, 0)) RefuseLockTaken(run.oldLogName);
}

// Reads `count` records from the current position; a log that has become
// shorter since it was counted is a failure, not a run of empty records.
void ReadRecords(int f, PageAlignedBytes& chunk, uint32_t count) {
  int64_t wanted = int64_t{count} * logRecordLength;
  if (ReadBytesInto(f, chunk.data(), wanted) != wanted) RunError(errorDeviceIo);
}

uint32_t ChunkSize(uint32_t done) {
  return static_cast<uint32_t>(std::min<int64_t>(recordsPerChunk, run.lineCount - done));
}

// The three block buffers of the conversion, made once: the one the log is
// read into and the two that collect the lines for the new log and the
// duplicates file.
struct Blocks {
  PageAlignedBytes read;
  Text kept;
  Text repeated;
};

Blocks MakeBlocks() {
  size_t blockBytes = size_t{recordsPerChunk} * logRecordLength;
  Blocks blocks;
  blocks.read.resize(blockBytes);
  blocks.kept.reserve(blockBytes);
  blocks.repeated.reserve(blockBytes);
  return blocks;
}

void InitTree(int tree) {
  SetPosition(tree, 0);
  WriteBytes(tree, Text(treeNodeLength, '\0'));
}

// The image goes out through the block buffer in pieces of the same size.
void WriteTree(int tree, std::string_view image, Text& block) {
  SetPosition(tree, 0);
  size_t pieceLength = size_t{recordsPerChunk} * logRecordLength;
  for (size_t at = 0; at < image.size(); at += pieceLength) {
    block.assign(image.substr(at, pieceLength));
    WriteBytes(tree, block);
  }
}

void ShowProgress(int64_t line) {
  MoveCursor(0, 1);
  PrintText("Working on line: ");
  PrintNumber(static_cast<double>(line));
}

// The progress line follows the lines; between two redraws at least
// progressIntervalMs pass, and the last line is always shown.
struct ProgressPace {
  int64_t lastShown = 0;
  bool shownOnce = false;
};

void PaceProgress(ProgressPace& pace, int64_t line) {
  int64_t now = MonotonicMilliseconds();
  if (pace.shownOnce && now - pace.lastShown < progressIntervalMs) return;
  ShowProgress(line);
  pace.lastShown = now;
  pace.shownOnce = true;
}

void FlushChunk(int f, Text& chunk) {
  if (chunk.empty()) return;
  WriteBytes(f, chunk);
  chunk.clear();
}

// One pass over the backup: every line goes, unchanged and in log order, to
// the new log or (when its key came earlier) to the duplicates file, and its
// key to the planner; neighbouring lines with the same destination are moved
// together.
void SortOutLines(TreePlanner& planner, Blocks& blocks) {
  ProgressPace pace;
  SetPosition(state.log, 0);
  SetPosition(state.newLog, 0);
  SetPosition(state.dups, 0);
  std::vector<uint32_t> keys(recordsPerChunk);
  for (uint32_t done = 0; done < run.lineCount;) {
    PaceProgress(pace, int64_t{done} + 1);
    uint32_t count = ChunkSize(done);
    ReadRecords(state.log, blocks.read, count);
    const char* records = blocks.read.data();
    for (uint32_t i = 0; i < count; ++i) {
      keys[i] = RecordKey(std::string_view(records + size_t{i} * logRecordLength, logRecordLength));
    }
    AddPlannedLines(planner, keys.data(), count);
    for (uint32_t i = 0; i < count;) {
      bool duplicate = IsRepeatedLine(planner, done + i);
      uint32_t end = i + 1;
      while (end < count && IsRepeatedLine(planner, done + end) == duplicate) ++end;
      (duplicate ? blocks.repeated : blocks.kept)
          .append(records + size_t{i} * logRecordLength, size_t{end - i} * logRecordLength);
      i = end;
    }
    FlushChunk(state.newLog, blocks.kept);
    FlushChunk(state.dups, blocks.repeated);
    done += count;
  }
  if (run.lineCount > 0) ShowProgress(run.lineCount);
}

ConversionSummary ConvertLog() {
  Blocks blocks = MakeBlocks();
  TreePlanner planner = StartTreePlanner(static_cast<size_t>(run.lineCount));
  SortOutLines(planner, blocks);
  TreePlan plan = FinishTreePlan(planner);
  WriteTree(state.tree, TreeImage(plan), blocks.kept);
  return ConversionSummary{plan.dupCount, plan.worstCase};
}

// The renames that put the new files in place, the log's own first, the
// new log last. Until the first, nothing the operator had has changed; from
// it on, signals wait until the last rename and the sync are done.
void PutInPlace() {
  if (!IsStillNamed(state.log, run.names.log)) {
    PrintLine(DisplayName(run.logName) + " was replaced by another program during the conversion.");
    RunError(errorPermissionDenied);
  }
  const std::pair<int, const Text*> work[] = {
      {state.newLog, &run.names.newLogWork}, {state.tree, &run.names.treeWork}, {state.dups, &run.names.dupsWork}};
  for (const auto& [f, name] : work) {
    if (!IsStillNamed(f, *name)) RefuseLockTaken(run.oldLogName);
  }
  // Something may have taken one of the names while the operator answered.
  CheckNamesInTheWay();
  BeginFileChange();
  state.renaming = true;
  MoveOver(run.names.log, run.names.backup);
  MoveOver(run.names.treeWork, run.names.tree);
  MoveOver(run.names.dupsWork, run.names.dups);
  // The log's name was free a moment ago; a file that took it since then is
  // not replaced.
  RenameFile(run.names.newLogWork, run.names.log);
  SyncFolder(run.names.log);
  state.renaming = false;
  EndFileChange();
}

// Steps that undo a failed conversion must each be tried, whatever the
// others do: a full disk can make them fail as well.
void RemoveQuietly(int& f, const Text& name) {
  try {
    RemoveHeldFile(f, name);
  } catch (const RunFailure&) {
    CloseQuietly(f);
  }
}

// After the first rename: the original log, under the backup name, goes
// back under its own name, which is free or holds this run's new log.
// Anything else under it stays, and so does the backup.
bool PutTheLogBack() {
  try {
    if (FactsOfName(run.names.log, false).kind == NameKind::Missing) {
      RenameFile(run.names.backup, run.names.log);
    } else if (state.newLog != 0 && IsStillNamed(state.newLog, run.names.log)) {
      MoveOver(run.names.backup, run.names.log);
    } else {
      return false;
    }
    SyncFolder(run.names.log);
    return true;
  } catch (const RunFailure&) {
    return IsStillNamed(state.log, run.names.log);
  }
}

// Undoes a failed conversion, from what the disk shows rather than from what
// the run thinks it did: where the log is now (the file this run holds), and
// which work files still have their work names. The log goes back first, so
// that an undo cut off half-way still leaves the log under its own name with
// work files beside it, which the next run removes.
void UndoConversion() {
  BeginFileChange();
  bool wasMoved = false;
  bool isBack = true;
  try {
    if (state.log != 0 && !IsStillNamed(state.log, run.names.log) && IsStillNamed(state.log, run.names.backup)) {
      wasMoved = true;
      isBack = PutTheLogBack();
    }
  } catch (const RunFailure&) {
  }
  RemoveQuietly(state.dups, run.names.dupsWork);
  RemoveQuietly(state.tree, run.names.treeWork);
  RemoveQuietly(state.newLog, run.names.newLogWork);
  if (state.started) {
    if (CursorColumn() > 1) PrintLineEnd();
    if (!wasMoved) {
      PrintLine("Conversion failed; the log is unchanged under its own name: " + DisplayName(run.logName));
    } else {
      PrintLine(isBack ? "Conversion failed; the log is back under its own name: " + DisplayName(run.logName)
                       : "Conversion failed; the log is kept as: " + DisplayName(run.oldLogName));
    }
  }
  state.started = false;
  if (state.renaming) {
    state.renaming = false;
    EndFileChange();
  }
  EndFileChange();
}

// Makes the work files, converts into them, syncs them and puts them in place.
ConversionSummary Convert() {
  try {
    PrintOutputNames();
    state.started = true;
    MakeWorkFile(state.tree, run.names.treeWork);
    MakeWorkFile(state.newLog, run.names.newLogWork);
    MakeWorkFile(state.dups, run.names.dupsWork);
    InitTree(state.tree);
    run.startTime = TimeText();
    ConversionSummary summary = ConvertLog();
    FlushFile(state.newLog);
    FlushFile(state.tree);
    FlushFile(state.dups);
    SyncFolder(run.names.log);
    PutInPlace();
    return summary;
  } catch (const RunFailure&) {
    UndoConversion();
    throw;
  } catch (const ProgramEnd&) {
    UndoConversion();
    throw;
  } catch (const std::exception&) {
    // Out of memory for the line table: nothing is lost, the log stays.
    UndoConversion();
    RunError(errorOutOfMemory);
  }
}

void PrintSummary(const ConversionSummary& summary) {
  PrintLineEnd();
  if (summary.dupCount != 0) {
    PrintLineEnd();
    PrintText("Dupe(s) found: ");
    PrintNumber(summary.dupCount);
    PrintLineEnd();
  }
  PrintText("Worst case: ");
  PrintNumber(summary.worstCase);
  PrintText(" disk accesses.");
  PrintLineEnd();
  PrintLine("Started at " + run.startTime + ", Ended at " + TimeText());
  PrintLine("Done!");
}

}  // namespace

bool HasReservedExtension(const Text& name) {
  Text base = BaseName(name);
  if (base.size() == name.size()) return false;
  // The host ignores trailing blanks in a name, so "X.OLD " is X.OLD too.
  Text extension = TrimRight(UpperCase(name.substr(base.size() + 1)));
  return extension == "OLD" || extension == "TRE" || extension == "DUP";
}

Text EstimateText(int64_t lineCount) { return FormatNumber("###.##", static_cast<double>(lineCount) / linesPerMinute); }

void RunSylvane() {
  run = RunValues{};
  state = ConversionState{};
  Text tail = CommandTail();
  if (tail.empty()) {
    PrintLine("Usage: Sylvane <LogFileName>");
    EndProgram(255);
  }
  run.logName = UpperCase(tail);
  Text base = BaseName(run.logName);
  run.oldLogName = base + ".OLD";
  run.treeName = base + ".TRE";
  run.dupName = base + ".DUP";

  TakeTheLog();
  CheckNamesInTheWay();
  state.leftovers = TakeLeftovers(run.names, run.oldLogName);
  run.lineCount = FileLength(state.log) / logRecordLength;
  if (run.lineCount > mostLogLines) RefuseLog(" has more lines than Sylvane can number!");

  PrintBanner();
  if (AnyHeld(state.leftovers)) {
    RemoveLeftovers(state.leftovers, run.names);
    PrintLine("Removed the unfinished files of an interrupted run; " + DisplayName(run.logName) + " is unchanged.");
  }
  PrintOldLogLine();
  if (!OperatorConfirms()) EndProgram(0);

  ConversionSummary summary = Convert();
  PrintSummary(summary);
  // Their bytes and names are on the disk: closing them can lose nothing,
  // and lets the locks go only now.
  CloseQuietly(state.newLog);
  CloseQuietly(state.tree);
  CloseQuietly(state.dups);
  EndProgram(0);
}
