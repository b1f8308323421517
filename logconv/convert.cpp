// The whole run of Sylvane: checks, confirmation, backup, conversion, summary.
//
// The operator's log is renamed to the .OLD backup and converted from there
// into a new log under its own name. Until the new log is complete the only
// full copy is the backup, so any failure after the rename removes the
// partial new files and gives the backup its old name again before the run
// ends: the tester must never go on appending to a half-written log.
#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "clock.h"
#include "files.h"
#include "keyboard.h"
#include "log_tree.h"
#include "page_aligned.h"
#include "program.h"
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

// Error numbers of the failure path that the run raises itself.
constexpr int errorOutOfMemory = 7;
constexpr int errorDeviceIo = 57;
constexpr int errorNameTaken = 58;

struct RunValues {
  Text logName;
  Text oldLogName;
  Text treeName;
  Text dupName;
  int64_t lineCount = 0;
  Text startTime;
};

// What the conversion has done to the disk so far, so that a failure can undo
// exactly that and nothing more: the backup rename, the files this run
// created (marked before their open, since only this run can have made a
// file under a name it had just found free), and the files still open.
struct ConversionState {
  bool backupMade = false;
  bool madeTree = false;
  bool madeNewLog = false;
  bool madeDups = false;
  int oldLog = 0;
  int tree = 0;
  int newLog = 0;
  int dups = 0;
};

struct ConversionSummary {
  uint32_t dupCount = 0;
  uint32_t worstCase = 0;
};

RunValues run;
ConversionState state;

void PrintLine(const Text& text) {
  PrintText(text);
  PrintLineEnd();
}

[[noreturn]] void EndWith(int exitCode) {
  SetExitCode(exitCode);
  EndProgram();
}

[[noreturn]] void RefuseLog(const Text& reason) {
  PrintText("Log file: ");
  PrintText(run.logName);
  PrintLine(reason);
  EndWith(1);
}

bool IsDirectory(const Text& name) {
  return FindFirst(name, attributeDirectory) && (FoundAttributes() & attributeDirectory) != 0;
}

// Position (1-based) where the file-name part of a path begins.
int64_t FileNameStart(const Text& name) {
  int64_t start = 1;
  for (int64_t i = 1; i <= static_cast<int64_t>(name.size()); ++i) {
    char c = name[i - 1];
    if (c == '/' || c == '\\' || c == ':') start = i + 1;
  }
  return start;
}

// Position of the "." that starts the extension, or 0 when there is none.
int64_t ExtensionDot(const Text& name) {
  int64_t start = FileNameStart(name);
  if (start > static_cast<int64_t>(name.size())) return 0;
  return Find(start, name, ".");
}

// Everything that can be known without touching a file: a name that is no
// single file, or that the run's own files would overwrite, is refused here.
void CheckLogName() {
  if (!FileExists(run.logName)) RefuseLog(" doesn't exist!");
  if (HasWildcards(run.logName) || IsDirectory(run.logName)) RefuseLog(" is not a single file!");
  if (HasReservedExtension(run.logName)) RefuseLog(" has a reserved extension (.OLD, .TRE or .DUP)!");
}

void PrintBanner() {
  PrintLine("Sylvane 1.2, Norvath 4.0 Log Conversion Utility");
  PrintLine("Copyright (C) the Norvath package authors. All rights reserved.");
  PrintLineEnd();
}

void PrintOldLogLine() {
  PrintText("Old LOG file: ");
  PrintText(run.logName);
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

void DeleteIfPresent(const Text& name) {
  if (FileExists(name)) DeleteFiles(name);
}

void PrintOutputNames() {
  PrintLineEnd();
  PrintLine("New LOG file: " + run.logName);
  PrintLine("    TRE file: " + run.treeName);
  PrintLine("    DUP file: " + run.dupName);
  PrintLineEnd();
}

void OpenConversionFile(int& f, const Text& name) {
  f = FreeFileNumber();
  OpenFile(f, name, FileMode::Binary);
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
  SetPosition(state.oldLog, 0);
  SetPosition(state.newLog, 0);
  SetPosition(state.dups, 0);
  std::vector<uint32_t> keys(recordsPerChunk);
  for (uint32_t done = 0; done < run.lineCount;) {
    PaceProgress(pace, int64_t{done} + 1);
    uint32_t count = ChunkSize(done);
    ReadRecords(state.oldLog, blocks.read, count);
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

// A file counts as closed only once its close went through (a close can
// still fail writing out the last bytes).
void CloseConversionFile(int& f) {
  CloseFile(f);
  f = 0;
}

void CloseConversionFiles() {
  CloseConversionFile(state.oldLog);
  CloseConversionFile(state.newLog);
  CloseConversionFile(state.tree);
  CloseConversionFile(state.dups);
}

// Steps that undo a failed conversion must each be tried, whatever the
// others do: a full disk can make a close fail as well.
void CloseQuietly(int& f) {
  if (f == 0) return;
  try {
    CloseFile(f);
  } catch (const RunFailure&) {
  }
  f = 0;
}

void DeleteQuietly(const Text& name) {
  try {
    DeleteIfPresent(name);
  } catch (const RunFailure&) {
  }
}

bool RenameQuietly(const Text& from, const Text& to) {
  try {
    RenameFile(from, to);
    return true;
  } catch (const RunFailure&) {
    return false;
  }
}

// Removes what this run created and gives the backup the log's name again.
void RestoreLog() {
  BeginFileChange();
  CloseQuietly(state.oldLog);
  CloseQuietly(state.newLog);
  CloseQuietly(state.tree);
  CloseQuietly(state.dups);
  if (state.madeNewLog) DeleteQuietly(run.logName);
  if (state.madeTree) DeleteQuietly(run.treeName);
  if (state.madeDups) DeleteQuietly(run.dupName);
  bool restored = state.backupMade && RenameQuietly(run.oldLogName, run.logName);
  if (state.backupMade) {
    if (CursorColumn() > 1) PrintLineEnd();
    PrintLine(restored ? "Conversion failed; the log is back under its own name: " + run.logName
                       : "Conversion failed; the log is kept as: " + run.oldLogName);
  }
  state = ConversionState{};
  EndFileChange();
}

// Steps 7 to 14 of the run: from the backup rename to the closed files.
ConversionSummary ConvertBehindBackup() {
  state = ConversionState{};
  try {
    // A signal during the rename takes effect only once the backup is known
    // to exist, so that it is undone like any other failure.
    BeginFileChange();
    RenameFile(run.logName, run.oldLogName);
    state.backupMade = true;
    EndFileChange();
    DeleteIfPresent(run.treeName);
    DeleteIfPresent(run.dupName);
    // Another file that answers to the log's name would be taken for the new
    // log and overwritten.
    if (FileExists(run.logName)) RunError(errorNameTaken);
    PrintOutputNames();
    OpenConversionFile(state.oldLog, run.oldLogName);
    state.madeTree = true;
    OpenConversionFile(state.tree, run.treeName);
    state.madeNewLog = true;
    OpenConversionFile(state.newLog, run.logName);
    state.madeDups = true;
    OpenConversionFile(state.dups, run.dupName);
    InitTree(state.tree);
    run.startTime = TimeText();
    ConversionSummary summary = ConvertLog();
    CloseConversionFiles();
    return summary;
  } catch (const RunFailure&) {
    RestoreLog();
    throw;
  } catch (const ProgramEnd&) {
    RestoreLog();
    throw;
  } catch (const std::exception&) {
    // Out of memory for the line table: nothing is lost, the log goes back.
    RestoreLog();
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

Text BaseName(const Text& name) {
  int64_t dot = ExtensionDot(name);
  return dot == 0 ? name : Left(name, dot - 1);
}

bool HasReservedExtension(const Text& name) {
  int64_t dot = ExtensionDot(name);
  if (dot == 0) return false;
  // The host ignores trailing blanks in a name, so "X.OLD " is X.OLD too.
  Text extension = TrimRight(UpperCase(Mid(name, dot + 1)));
  return extension == "OLD" || extension == "TRE" || extension == "DUP";
}

Text EstimateText(int64_t lineCount) {
  return FormatNumber("###.##", static_cast<double>(lineCount) / linesPerMinute);
}

void RunSylvane() {
  run = RunValues{};
  state = ConversionState{};
  Text tail = CommandTail();
  if (tail.empty()) {
    PrintLine("Usage: Sylvane <LogFileName>");
    EndWith(255);
  }
  run.logName = UpperCase(tail);
  CheckLogName();
  run.lineCount = CountLogLines(run.logName);
  if (run.lineCount > mostLogLines) RefuseLog(" has more lines than Sylvane can number!");
  Text base = BaseName(run.logName);
  run.oldLogName = base + ".OLD";
  run.treeName = base + ".TRE";
  run.dupName = base + ".DUP";

  PrintBanner();
  PrintOldLogLine();
  if (!OperatorConfirms()) EndWith(0);

  DeleteIfPresent(run.oldLogName);
  ConversionSummary summary = ConvertBehindBackup();
  PrintSummary(summary);
  EndWith(0);
}
