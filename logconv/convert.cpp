// The whole run of Sylvane: checks, confirmation, conversion, summary.
//
// The log is converted where it lies and changes only once everything the
// run writes is complete and on the disk:
//   1. the log is opened and locked, and stays so to the end of the run;
//   2. the new log, the tree and the duplicates go to work files in the
//      log's folder (log_names.h), made by exclusive creation, so that no
//      entry planted under one of those names is ever written through;
//      lines that the tester appends meanwhile are converted too;
//   3. the work files are synced;
//   4. the switch (file_switch.h): the log gets the backup's name as a second
//      name, the new files take their names, the log's own last, each by one
//      rename that replaces; the folder is synced.
// The log's name holds the old log or the new one at every instant; an
// earlier backup, tree and duplicates file stay whole until the new ones
// replace them. A failure before the switch removes the work files; a
// failure in it takes the switch back, earlier files included. From step 3
// on a signal waits for the end of the switch. A run that is killed leaves
// what the next run recognises and undoes or finishes before its question.
//
// Two runs on one log. The lock is on the log's file (flock, per open file),
// held from before the question to the end. A second run B that arrives
// while run A is
//   - not yet locked: one of them gets the lock, the other waits about a
//     second and gives up (lock taken, error 70);
//   - at the question or converting: B waits for the log's lock and gives up;
//   - switching: B finds the switch's mark and waits for the log's lock;
//   - when A ends within B's wait for the lock: the file B holds is the
//     backup now, beside a new log, tree and duplicates that fit it: B says
//     that the log was converted while it waited and ends (exit 0);
//   - undoing or finishing an interrupted run: A holds the same locks.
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
#include "crc32.h"
#include "dos_errors.h"
#include "file_switch.h"
#include "files.h"
#include "interrupted_switch.h"
#include "keyboard.h"
#include "log_names.h"
#include "log_tree.h"
#include "name_guard.h"
#include "page_aligned.h"
#include "program.h"
#include "program_info.h"
#include "replacing_files.h"
#include "same_file.h"
#include "screen.h"
#include "text.h"

namespace {

// The estimate's rate: an upper bound of this program's time on a slow
// machine of two cores (it converts about twice as fast as this everywhere
// it was measured).
constexpr double linesPerMinute = 6000000;
// Lines the tester may append during a run beyond those counted, that the
// run converts too.
constexpr int64_t leastLinesAppended = 4096;

// Fixed locations of the failures of this piece.
constexpr int atLogHeld = 500;
constexpr int atLogKeptChanging = 501;
constexpr int atWorkFileTaken = 502;
constexpr int atWorkFileHeld = 503;
constexpr int atLogShrank = 504;
constexpr int atLogReplaced = 505;
constexpr int atWorkFileRenamed = 506;
constexpr int atOutOfMemory = 507;
constexpr int atBackupInTheWay = 508;
constexpr int atTreeInTheWay = 509;
constexpr int atDupsInTheWay = 510;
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
  int64_t converted = 0;  // lines of the log in the work files
  // CRC-32 registers of what was converted and of what went to the work
  // files, for the switch's mark.
  uint32_t logCrc = 0xFFFFFFFF;
  uint32_t newLogCrc = 0xFFFFFFFF;
  uint32_t dupsCrc = 0xFFFFFFFF;
  uint32_t treeCrc = 0xFFFFFFFF;
  int64_t newLogSize = 0;
  int64_t dupsSize = 0;
  int64_t treeSize = 0;
  SwitchProgress progress;
  // What the start of the run found of an interrupted one.
  SwitchLeft takenUp = SwitchLeft::Nothing;
};

struct ConversionSummary {
  uint32_t dupCount = 0;
  uint32_t worstCase = 0;
  int64_t onlyInBackup = 0;  // whole lines the tester added too late for the conversion
  int64_t tailBytes = 0;     // bytes after the last whole line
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
void FinishRunRenamedFirst() {
  if (HasWildcards(run.logName) || HasReservedExtension(run.logName)) return;
  if (FactsOfName(run.logName, false).kind != NameKind::Missing) return;
  if (!FinishRunCutOffAfterBackup(run.logName, run.logName, run.oldLogName)) return;
  PrintBanner();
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
    FinishRunRenamedFirst();
    RefuseLog(" doesn't exist!");
  }
  if (HasWildcards(run.logName) || IsDirectory(run.logName)) RefuseLog(" is not a single file!");
  if (HasReservedExtension(run.logName)) RefuseLog(" has a reserved extension (.OLD, .TRE or .DUP)!");
  Text onDisk = NameOnDisk(run.logName);
  if (onDisk.empty()) RefuseLog(" doesn't exist!");
  run.names = NamesBesideLog(FolderPart(run.logName) + onDisk);
  // Two files that differ only in case hold one DOS name: the new log could
  // take the place of neither without the other answering to it.
  // A file system without case answers to every spelling with one file.
  NameFacts logFile = FactsOfName(run.names.log, false);
  for (const Text& twin : NamesIgnoringCase(run.names.log)) {
    if (twin != onDisk && !SameFile(logFile, FactsOfName(FolderPart(run.logName) + twin, false))) {
      RefuseLog(" has a twin in another case: " + twin + "!");
    }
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

void PrintLinesOnlyInBackup(int64_t onlyInBackup, int64_t tailBytes) {
  if (onlyInBackup > 0) {
    PrintLine(
        DisplayName(run.logName) + ": " + std::to_string(onlyInBackup) +
        (onlyInBackup == 1 ? " line came too late to convert; it is" : " lines came too late to convert; they are") +
        " in " + DisplayName(run.oldLogName) + " only.");
  }
  if (tailBytes > 0) {
    PrintLine(DisplayName(run.logName) + ": its last " + std::to_string(tailBytes) +
              (tailBytes == 1 ? " byte is not a whole line; it stays" : " bytes are not a whole line; they stay") +
              " in " + DisplayName(run.oldLogName) + ".");
  }
}

// What an interrupted switch left beside the log is taken up
// (interrupted_switch.h); a switch that is finished ends the run, its log
// being the new one.
void TakeUpInterruptedSwitch() {
  if (HasWildcards(run.logName) || HasReservedExtension(run.logName)) return;
  SwitchTakenUp taken = TakeUpSwitchLeftBehind(run.logName, run.logName, run.oldLogName);
  if (taken.left == SwitchLeft::Nothing) return;
  state.takenUp = taken.left;
  if (taken.left != SwitchLeft::Finished) return;
  PrintBanner();
  PrintLine("An interrupted run had begun its switch to the new files; it is finished now.");
  PrintLinesOnlyInBackup(taken.onlyInBackup, taken.tailBytes);
  PrintLine("Done!");
  EndProgram(0);
}

// The file f, opened as the log and locked after a wait, is the backup now,
// beside a new log, tree and duplicates file that fit it: another run
// converted the log meanwhile. A log that the tester rotated or replaced
// leaves no such set.
bool ConvertedMeanwhile(int f) {
  if (!IsStillNamed(f, run.names.backup) || IsStillNamed(f, run.names.log)) return false;
  if (FactsOfName(run.names.switchMark, false).kind != NameKind::Missing) return false;
  NameFacts newLog = FactsOfName(run.names.log, false);
  NameFacts tree = FactsOfName(run.names.tree, false);
  NameFacts dups = FactsOfName(run.names.dups, false);
  for (const NameFacts* facts : {&newLog, &tree, &dups}) {
    if (facts->kind != NameKind::Plain) return false;
  }
  return ConversionFits(newLog.size, tree.size, dups.size, FileLength(f));
}

// Checks the log and locks it. A log replaced while this run waited for the
// lock is looked at once more from the start, unless another run converted
// it meanwhile: then this run's work is done.
void TakeTheLog() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    TakeUpInterruptedSwitch();
    NameFacts checked = CheckLogName();
    int f = FreeFileNumber();
    if (!OpenPlainFile(f, run.names.log, false)) continue;
    if (!TryLockFile(f, lockWaitMs)) {
      CloseQuietly(f);
      RefuseLockTaken(run.logName, atLogHeld);
    }
    if (IsStillNamed(f, run.names.log) && SameFile(checked, FactsOfName(run.names.log, false))) {
      state.log = f;
      return;
    }
    if (ConvertedMeanwhile(f)) {
      CloseQuietly(f);
      PrintBanner();
      PrintLine(DisplayName(run.logName) + " was converted by another run meanwhile; this run changed nothing.");
      EndProgram(0);
    }
    CloseQuietly(f);
  }
  RefuseLockTaken(run.logName, atLogKeptChanging);
}

// The backup, tree and duplicates files are replaced by renames, which
// never write through a link but would take a link's or a device's name:
// anything but a plain file under those names is not the run's to replace.
void CheckNamesInTheWay() {
  RefuseIfInTheWay(run.names.backup, atBackupInTheWay);
  RefuseIfInTheWay(run.names.tree, atTreeInTheWay);
  RefuseIfInTheWay(run.names.dups, atDupsInTheWay);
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
      RefuseNameInTheWay(name, "made during this run", errorFileExists, atWorkFileTaken);
    }
    throw;
  }
  if (!TryLockFile(f, 0)) RefuseLockTaken(run.oldLogName, atWorkFileHeld);
}

// Reads `count` records from the current position; a log that has become
// shorter since it was counted is a failure, not a run of empty records.
void ReadRecords(int f, PageAlignedBytes& chunk, uint32_t count) {
  int64_t wanted = int64_t{count} * logRecordLength;
  if (ReadBytesInto(f, chunk.data(), wanted) != wanted) {
    RunError(errorDeviceIo, atLogShrank,
             DisplayName(run.logName) + " became shorter during the conversion; run Sylvane again.");
  }
}

uint32_t ChunkSize(int64_t done, int64_t end) {
  return static_cast<uint32_t>(std::min<int64_t>(recordsPerChunk, end - done));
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

// The image goes out through the block buffer in pieces of the same size.
void WriteTree(int tree, std::string_view image, Text& block) {
  SetPosition(tree, 0);
  size_t pieceLength = size_t{recordsPerChunk} * logRecordLength;
  for (size_t at = 0; at < image.size(); at += pieceLength) {
    block.assign(image.substr(at, pieceLength));
    state.treeCrc = Crc32Update(block, state.treeCrc);
    state.treeSize += static_cast<int64_t>(block.size());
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

void FlushChunk(int f, Text& chunk, uint32_t& crc, int64_t& size) {
  if (chunk.empty()) return;
  crc = Crc32Update(chunk, crc);
  size += static_cast<int64_t>(chunk.size());
  WriteBytes(f, chunk);
  chunk.clear();
}

// One pass over the log from the line after the last one converted up to
// line `end`: every line goes, unchanged and in log order, to the new log or
// (when its key came earlier) to the duplicates file, and its key to the
// planner; neighbouring lines with the same destination are moved together.
void SortOutLines(TreePlanner& planner, Blocks& blocks, ProgressPace& pace, int64_t end) {
  std::vector<uint32_t> keys(recordsPerChunk);
  while (state.converted < end) {
    uint32_t done = static_cast<uint32_t>(state.converted);
    PaceProgress(pace, int64_t{done} + 1);
    uint32_t count = ChunkSize(done, end);
    ReadRecords(state.log, blocks.read, count);
    const char* records = blocks.read.data();
    state.logCrc = Crc32Update(records, size_t{count} * logRecordLength, state.logCrc);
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
    FlushChunk(state.newLog, blocks.kept, state.newLogCrc, state.newLogSize);
    FlushChunk(state.dups, blocks.repeated, state.dupsCrc, state.dupsSize);
    state.converted += count;
  }
}

// The lines counted, then those that the tester appended meanwhile, as far
// as the planner has room for them.
ConversionSummary ConvertLog() {
  Blocks blocks = MakeBlocks();
  int64_t room = std::min(mostLogLines, run.lineCount + std::max(leastLinesAppended, run.lineCount / 64));
  TreePlanner planner = StartTreePlanner(static_cast<size_t>(room));
  ProgressPace pace;
  SetPosition(state.log, 0);
  SetPosition(state.newLog, 0);
  SetPosition(state.dups, 0);
  state.converted = 0;
  SortOutLines(planner, blocks, pace, run.lineCount);
  for (;;) {
    int64_t end = std::min(room, FileLength(state.log) / logRecordLength);
    if (end <= state.converted) break;
    SortOutLines(planner, blocks, pace, end);
  }
  if (state.converted > 0) ShowProgress(state.converted);
  TreePlan plan = FinishTreePlan(planner);
  // A log with no whole line has a tree of one zero node.
  Text zeroNode(treeNodeLength, '\0');
  std::string_view image = TreeImage(plan);
  WriteTree(state.tree, image.empty() ? std::string_view(zeroNode) : image, blocks.kept);
  return ConversionSummary{plan.dupCount, plan.worstCase};
}

// Nothing may have taken the place of the log or of a work file since the
// run made them, nor one of the names the switch replaces.
void CheckBeforeSwitch() {
  if (!IsStillNamed(state.log, run.names.log)) {
    RunError(errorPermissionDenied, atLogReplaced,
             DisplayName(run.logName) + " was replaced by another program during the conversion.");
  }
  const std::pair<int, const Text*> work[] = {
      {state.newLog, &run.names.newLogWork}, {state.tree, &run.names.treeWork}, {state.dups, &run.names.dupsWork}};
  for (const auto& [f, name] : work) {
    if (!IsStillNamed(f, *name)) RefuseLockTaken(run.oldLogName, atWorkFileRenamed);
  }
  CheckNamesInTheWay();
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

void RemoveWorkFiles() {
  RemoveQuietly(state.dups, run.names.dupsWork);
  RemoveQuietly(state.tree, run.names.treeWork);
  RemoveQuietly(state.newLog, run.names.newLogWork);
}

void SayConversionFailed() {
  if (!state.started) return;
  if (CursorColumn() > 1) PrintLineEnd();
  PrintLine("Conversion failed; the log is unchanged under its own name: " + DisplayName(run.logName));
  state.started = false;
}

// Undoes a conversion that failed before its switch: the work files go.
void UndoConversion() {
  BeginFileChange();
  RemoveWorkFiles();
  SayConversionFailed();
  EndFileChange();
}

// Ends the file change of the switch without letting a signal that came
// meanwhile take the place of the failure that ends the run.
void EndSwitchChangeQuietly() {
  try {
    EndFileChange();
  } catch (const ProgramEnd&) {
  }
}

// After a failure in the switch: the earlier set back in place, or the
// switch left for the next run to finish. Once the log's name holds the new
// log, lines the tester appends go to it: the switch is complete then, and
// only its mark is left for the next run to clear.
void UndoSwitchedConversion() {
  if (CursorColumn() > 1) PrintLineEnd();
  if (state.progress.renamed == 4) {
    PrintLine(DisplayName(run.logName) + " is converted; the next run clears up what its switch left.");
    state.started = false;
    return;
  }
  if (UndoSwitch(run.names, state.progress)) {
    RemoveWorkFiles();
    SayConversionFailed();
    return;
  }
  PrintLine(DisplayName(run.logName) + " is half switched to its new files; run Sylvane again to finish.");
  state.started = false;
}

// What the switch's mark records of this run.
SwitchMark MarkOfRun() {
  SwitchMark mark;
  mark.log = Mid(run.names.log, FileNameStart(run.names.log));
  mark.converted = FileSum{state.converted * logRecordLength, ~state.logCrc};
  mark.newLog = FileSum{state.newLogSize, ~state.newLogCrc};
  mark.tree = FileSum{state.treeSize, ~state.treeCrc};
  mark.dups = FileSum{state.dupsSize, ~state.dupsCrc};
  return mark;
}

// What the switch left of the log's lines: those added after the last
// look, and the bytes after the last whole line, which are in the backup.
void CountWhatStaysInBackup(ConversionSummary& summary) {
  int64_t length = FileLength(state.log);
  summary.onlyInBackup = std::max<int64_t>(0, length / logRecordLength - state.converted);
  summary.tailBytes = length % logRecordLength;
}

// Makes the work files, converts into them, syncs them and switches. From
// the syncs on, a signal waits until the switch is done: the file change
// begun here is ended by the caller once it has said what the run left.
ConversionSummary Convert() {
  ConversionSummary summary;
  try {
    PrintOutputNames();
    state.started = true;
    MakeWorkFile(state.tree, run.names.treeWork);
    MakeWorkFile(state.newLog, run.names.newLogWork);
    MakeWorkFile(state.dups, run.names.dupsWork);
    run.startTime = TimeText();
    summary = ConvertLog();
    FlushFile(state.newLog);
    FlushFile(state.tree);
    FlushFile(state.dups);
    BeginFileChange();
  } catch (const RunFailure&) {
    UndoConversion();
    throw;
  } catch (const ProgramEnd&) {
    UndoConversion();
    throw;
  } catch (const std::exception&) {
    // Out of memory for the line table: nothing is lost, the log stays.
    UndoConversion();
    RunError(errorOutOfMemory, atOutOfMemory,
             "There is not enough memory to convert " + DisplayName(run.logName) + ".");
  }
  try {
    CheckBeforeSwitch();
    state.progress.mark = MarkOfRun();
    PrepareSwitch(run.names, state.progress);
    SwitchIn(run.names, state.progress, state.log);
  } catch (const RunFailure&) {
    UndoSwitchedConversion();
    EndSwitchChangeQuietly();
    throw;
  }
  try {
    CountWhatStaysInBackup(summary);
    EndSwitch(run.names);
  } catch (const RunFailure&) {
    if (CursorColumn() > 1) PrintLineEnd();
    PrintLine(DisplayName(run.logName) + " is converted; the next run clears up what its switch left.");
    EndSwitchChangeQuietly();
    throw;
  }
  return summary;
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
  PrintLinesOnlyInBackup(summary.onlyInBackup, summary.tailBytes);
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
  if (state.takenUp == SwitchLeft::Cleared) {
    PrintLine("An interrupted run had finished its switch; its mark is cleared now.");
  }
  if (AnyHeld(state.leftovers) || state.takenUp == SwitchLeft::Undone) {
    RemoveLeftovers(state.leftovers, run.names);
    PrintLine("Removed the unfinished files of an interrupted run; " + DisplayName(run.logName) + " is unchanged.");
  }
  PrintOldLogLine();
  if (!OperatorConfirms()) EndProgram(0);

  ConversionSummary summary = Convert();
  PrintSummary(summary);
  try {
    EndFileChange();
  } catch (const ProgramEnd&) {
    PrintLine(DisplayName(run.logName) + " is the new log, " + run.oldLogName +
              " the old one; a signal ended the run.");
    throw;
  }
  PrintLine("Done!");
  // Their bytes and names are on the disk: closing them can lose nothing,
  // and lets the locks go only now.
  CloseQuietly(state.newLog);
  CloseQuietly(state.tree);
  CloseQuietly(state.dups);
  EndProgram(0);
}
