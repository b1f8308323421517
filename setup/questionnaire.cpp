// Pradel's run: a fixed series of questions, each answered in the field
// editor, turned into the tester's switch line and written as its
// configuration file.
#include "questionnaire.h"

#include <charconv>
#include <cmath>

#include "dos_errors.h"
#include "failure_sentences.h"
#include "field_editor.h"
#include "files.h"
#include "program.h"
#include "program_info.h"
#include "replace_file.h"
#include "replacing_files.h"
#include "screen.h"

namespace {

const Text releaseDate = "Mar-10-93";
const Text copyrightLine = "Copyright (c) 1993 The Pradel Authors";
const Text defaultConfigFileName = "NORVATH.CFG";
// The light-shade block of code page 437: the band that shows a field's width.
const Text fillCharacter = "\xB1";

struct Question {
  Text prompt;
  int width;
  Text defaultText;
};

// Every prompt is 39 characters, so that each field starts at column 40.
const Question privateUploads{"         Make all GIF uploads private? ", 1, ""};
const Question eraseInvalid{"                   Erase Invalid GIFs? ", 1, ""};
const Question keepLog{"                   Keep a log of GIFs? ", 1, ""};
const Question logName{"                   Enter Log Filename: ", 40, "GIFLOG"};
const Question minimumWidth{"        Minimum Horizontal Resolution? ", 4, ""};
const Question minimumHeight{"          Minimum Vertical Resolution? ", 4, ""};
const Question minimumColors{"             Minimum Number of Colors? ", 4, ""};
const Question resolutionPosition{"               Position of Resolution? ", 1, ""};
const Question resolutionType{"            Type of Resolution to use? ", 1, ""};
const Question upperCaseDescriptions{"          Convert Descr. to UpperCase? ", 1, ""};
const Question skipTesting{"                     Skip GIF testing? ", 1, ""};
const Question nodeCountQuestion{"                      Number of nodes? ", 5, ""};
const Question configName{"                  Name of Config File: ", 30, "NORVATH.CFG"};
const Text descFilePrompt = "Loc and name of desc file for node";
constexpr int descFileWidth = 30;
// The temporary files are PRADEL00.TMP .. PRADEL99.TMP beside the file they
// replace: the first number that no entry holds, so that nothing of the
// operator's is ever written through or over.
constexpr int temporaryNameCount = 100;
// How long a run waits for another run that is changing the same file, and
// how often it starts again when that run has replaced the file meanwhile.
constexpr int lockWaitMs = 1000;
constexpr int lockRounds = 5;
// Far beyond any configuration (32767 nodes of 30 characters): a larger file
// under a temporary name is not one that Pradel left.
constexpr int64_t largestConfiguration = 2 * 1024 * 1024;

void PrintBanner() {
  PrintText("Pradel " + VersionText(pradelVersionNumber) + " of " + releaseDate + "; ");
  PrintText(copyrightLine);
  PrintLineEnd();
  PrintLineEnd();
  PrintLineEnd();
}

Text AnswerField(const Text& defaultText, int width) {
  return UpperCase(EditField(defaultText, width, fillCharacter).text);
}

Text Ask(const Question& question) {
  PrintText(question.prompt);
  return AnswerField(question.defaultText, question.width);
}

// Position and type of the resolution default to 1 when left empty.
Text OneWhenEmpty(const Text& answer) { return answer.empty() ? Text("1") : answer; }

Text AskSwitchLine() {
  Text line;
  if (IsYes(Ask(privateUploads))) line += "/A";
  if (IsYes(Ask(eraseInvalid))) line += "/E";
  // The log name goes in verbatim: it may be empty or carry further switches.
  if (IsYes(Ask(keepLog))) line += "/L:" + Ask(logName);
  line += "/M:" + NumericText(Ask(minimumWidth)) + "X";
  line += NumericText(Ask(minimumHeight)) + "X";
  line += NumericText(Ask(minimumColors));
  // A "/I" typed into the log name tells the tester to ignore resolution
  // position, type and upper-casing, so those questions are not asked.
  if (Find(1, line, "/I") == 0) {
    line += "/R:" + NumericText(OneWhenEmpty(Ask(resolutionPosition)));
    line += "/T:" + NumericText(OneWhenEmpty(Ask(resolutionType)));
    if (IsYes(Ask(upperCaseDescriptions))) line += "/U";
  }
  if (IsYes(Ask(skipTesting))) line += "/S";
  return line;
}

std::vector<Text> AskDescFiles(int nodeCount) {
  std::vector<Text> descFiles;
  for (int node = 1; node <= nodeCount; ++node) {
    PrintText(descFilePrompt);
    PrintNumber(node);
    PrintText("? ");
    descFiles.push_back(AnswerField("", descFileWidth));
  }
  return descFiles;
}

// Digits of a whole, non-negative value. Beyond 15 digits the value is known
// to 15 significant digits only; the rest are written as zeros.
Text WholeNumberText(double value) {
  if (value < 1e15) return std::to_string(static_cast<long long>(value));
  char buffer[40];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  Text scientific(buffer, written.ptr);  // d.ddddddddddddddde+XX
  size_t exponentAt = scientific.find('e');
  Text digits = scientific.substr(0, 1) + scientific.substr(2, exponentAt - 2);
  int exponent = std::stoi(scientific.substr(exponentAt + 1));
  digits.resize(exponent + 1, '0');
  return digits;
}

Text FolderPrefixOf(const Text& name) {
  size_t end = name.find_last_of("\\/:");
  return end == Text::npos ? Text() : name.substr(0, end + 1);
}

// A folder prefix as the operator would name the folder: without its last
// separator, except for the root, which is nothing but one.
Text FolderShown(const Text& folder) {
  if (folder.empty()) return "this folder";
  return folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
}

Text LastPartOf(const Text& name) { return name.substr(FolderPrefixOf(name).size()); }

Text NumberedTemporaryName(int number) {
  return "PRADEL" + Text(1, static_cast<char>('0' + number / 10)) + Text(1, static_cast<char>('0' + number % 10)) +
         ".TMP";
}

bool IsTemporaryName(const Text& entry) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return entry.size() == 12 && entry.compare(0, 6, "PRADEL") == 0 && digit(entry[6]) && digit(entry[7]) &&
         entry.compare(8, 4, ".TMP") == 0;
}

// Where Pradel's run fails on its own: each place its own number after
// "pgm-ctr:".
constexpr int atTemporaryNamesTaken = 400;
constexpr int atMayNotBeWritten = 401;
constexpr int atBeingChanged = 402;
constexpr int atFolder = 403;
constexpr int atDeviceOrPipe = 404;
constexpr int atLinkCircle = 405;
constexpr int atLinkToNothing = 406;
constexpr int atHardLinks = 407;
constexpr int atOwnerNotKept = 408;
constexpr int atChangeNotConfirmed = 409;
constexpr int atOwnerNotPutBack = 410;
constexpr int atNumberTooLarge = 411;
constexpr int atNodeCountOutOfRange = 412;
constexpr int atWildcard = 413;

// Ends the run through the failure path with a sentence that says what
// stood in the way.
[[noreturn]] void Refuse(const Text& message, int errorNumber, int location) {
  RunError(errorNumber, location, DisplayName(message));
}

// A temporary file of this run: written through `file`, and held through
// `lock` so that no other run takes it for a leftover, until it has taken
// its target's place. A number is 0 when it is not open.
struct Temporary {
  Text name;
  int file = 0;
  int lock = 0;
};

void WriteLines(int f, const Configuration& configuration) {
  WriteText(f, configuration.switchLine);
  WriteLineEnd(f);
  for (const Text& descFile : configuration.descFiles) {
    WriteText(f, descFile);
    WriteLineEnd(f);
  }
}

// After a failure: this run's temporary file must not stay behind, but only
// while its name still leads to the file this run made. A failure while
// cleaning up is dropped so that the first one is reported.
void DiscardTemporary(const Temporary& temporary) {
  int witness = temporary.lock != 0 ? temporary.lock : temporary.file;
  try {
    if (witness != 0 && IsStillNamed(witness, temporary.name)) DeleteFiles(temporary.name);
  } catch (const RunFailure&) {
  }
}

// What a run of Pradel leaves in its temporary file when it is killed:
// nothing yet, or the start of a configuration: a switch line that begins
// with "/" and holds "/M:", then lines of the characters 32 to 126, every one
// ended by CR LF.
bool HoldsPradelText(int f) {
  int64_t length = FileLength(f);
  if (length > largestConfiguration) return false;
  Text bytes = ReadBytes(f, length);
  if (bytes.empty()) return true;
  if (bytes.front() != '/') return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] != '\n') return false;
    } else if (c == '\n') {
      if (i == 0 || bytes[i - 1] != '\r') return false;
    } else if (c < 32 || c > 126) {
      return false;
    }
  }
  size_t firstLineEnd = bytes.find("\r\n");
  return firstLineEnd == Text::npos || bytes.substr(0, firstLineEnd).find("/M:") != Text::npos;
}

// A plain file under a temporary name that no live run holds and that holds
// what Pradel writes is what a killed run left: it goes. Anything else under
// such a name (a link, a folder, a file of the operator's, one that a live
// run holds) stays as it is, and its number is simply not used; so does a
// leftover that cannot be removed.
void ClearLeftover(const Text& name) {
  int f = FreeFileNumber();
  try {
    if (OpenPlainFile(f, name, false) && TryLockFile(f, 0) && IsStillNamed(f, name) && FactsOfFile(f).linkCount == 1 &&
        HoldsPradelText(f)) {
      DeleteFiles(name);
    }
  } catch (const RunFailure&) {
  }
  CloseFile(f);
}

void ClearLeftovers(const Text& folder, const Text& target) {
  Text targetName = UpperCase(LastPartOf(target));
  for (const Text& entry : MatchingNames(folder + "PRADEL??.TMP")) {
    if (IsTemporaryName(entry) && entry != targetName) ClearLeftover(folder + entry);
  }
}

// The first free temporary name in the folder: the file is created new
// (never through a link, never over anything) and locked at once. A
// cleaning run may have taken it for a leftover in between; then it is
// gone, and the next number is tried.
Temporary CreateTemporary(const Text& folder, const Text& target) {
  Text targetName = UpperCase(LastPartOf(target));
  for (int number = 0; number < temporaryNameCount; ++number) {
    Text entry = NumberedTemporaryName(number);
    if (entry == targetName) continue;
    Temporary temporary{folder + entry, FreeFileNumber(), 0};
    try {
      OpenNewFile(temporary.file, temporary.name, FileMode::Output);
    } catch (const RunFailure& failure) {
      if (failure.errorNumber == errorFileExists) continue;
      // The host may have made the file before it failed.
      ClearLeftover(temporary.name);
      throw;
    }
    try {
      int lock = FreeFileNumber();
      if (OpenPlainFile(lock, temporary.name, false)) {
        temporary.lock = lock;
        if (TryLockFile(lock, 0) && IsStillNamed(temporary.file, temporary.name) &&
            IsStillNamed(lock, temporary.name)) {
          return temporary;
        }
        CloseFile(lock);
      }
      CloseFile(temporary.file);
    } catch (const RunFailure&) {
      DiscardTemporary(temporary);
      throw;
    }
    // Another run has it, or took it for a leftover, or the host could not
    // tell; if it is still this run's empty file, it goes like any leftover.
    ClearLeftover(temporary.name);
  }
  Refuse("PRADEL00.TMP to PRADEL99.TMP are all taken in " + FolderShown(folder) + ".", errorFileAccess,
         atTemporaryNamesTaken);
}

// One run at a time per file: the file being replaced stays locked from
// before its successor is written until that has taken its place. A run
// that finds it locked waits a little, then gives up without touching
// anything. Returns the number the old file is open and locked as.
int LockConfiguration(const Text& shownName, const Text& file) {
  for (int round = 0; round < lockRounds; ++round) {
    int f = FreeFileNumber();
    if (!OpenPlainFile(f, file, true)) Refuse(shownName + " may not be written.", errorFileAccess, atMayNotBeWritten);
    if (!TryLockFile(f, lockWaitMs)) break;
    // The run that held it may have replaced it meanwhile; then the new file
    // is the one to lock.
    if (IsStillNamed(f, file)) return f;
    CloseFile(f);
  }
  Refuse(BeingChangedSentence(shownName), errorPermissionDenied, atBeingChanged);
}

void RefuseWhatCannotBeReplaced(const Text& shownName, const ReplaceTarget& target) {
  Text is = shownName + (target.throughLink ? " leads to" : " is");
  switch (target.kind) {
    case NameKind::Folder: Refuse(is + " a folder, not a file.", errorFileAccess, atFolder);
    case NameKind::Special: Refuse(is + " a device or a pipe, not a file.", errorFileAccess, atDeviceOrPipe);
    case NameKind::Link: Refuse(shownName + " is a link that leads round in a circle.", errorFileAccess, atLinkCircle);
    case NameKind::Missing:
      // A new file is made only under the name the operator gave, never
      // where a link points.
      if (target.throughLink) {
        Refuse(shownName + " is a link to " + target.file + ", which does not exist.", errorFileAccess,
               atLinkToNothing);
      }
      return;
    case NameKind::Plain: return;
  }
}

// The disk has not confirmed the folder after the rename, so the run fails,
// and the name must show what it held before. The old file is still open:
// its bytes go back under the name by the same safe replacement. True when
// they did.
bool PutBackOld(int old, const Text& folder, const Text& file) {
  constexpr int64_t piece = 64 * 1024;
  Temporary back;
  try {
    back = CreateTemporary(folder, file);
    SetPosition(old, 0);
    Text bytes;
    do {
      bytes = ReadBytes(old, piece);
      WriteText(back.file, bytes);
    } while (static_cast<int64_t>(bytes.size()) == piece);
    if (!CopyOwnerAndMode(back.file, old)) RunError(errorPermissionDenied, atOwnerNotPutBack);
    FlushFile(back.file);
    CloseFile(back.file);
    back.file = 0;
    // Its own folder sync may fail as the first one did; the run fails
    // either way, and the name shows the old bytes now.
    ReplaceFile(back.name, file);
    CloseFile(back.lock);
    return true;
  } catch (const RunFailure&) {
    DiscardTemporary(back);
    return false;
  }
}

// A new file that the disk has not confirmed goes again, as the run fails.
bool RemoveNew(const Temporary& temporary, const Text& file) {
  try {
    if (!IsStillNamed(temporary.lock, file)) return false;
    DeleteFiles(file);
    return true;
  } catch (const RunFailure&) {
    return false;
  }
}

}  // namespace

bool IsYes(const Text& answer) { return UpperCase(answer) == "Y"; }

Text NumericText(const Text& answer) {
  double magnitude = std::round(std::fabs(TextToNumber(answer)));
  if (!std::isfinite(magnitude)) RunError(errorOverflow, atNumberTooLarge);
  return WholeNumberText(magnitude);
}

int NodeCountOf(const Text& answer) {
  double count = std::round(TextToNumber(answer));
  if (!(count >= -32768 && count <= 32767)) {
    RunError(errorOverflow, atNodeCountOutOfRange, "The number of nodes must lie between -32768 and 32767.");
  }
  return static_cast<int>(count);
}

Configuration AskConfiguration() {
  Configuration configuration;
  configuration.switchLine = AskSwitchLine();
  configuration.nodeCount = NodeCountOf(Ask(nodeCountQuestion));
  configuration.descFiles = AskDescFiles(configuration.nodeCount);
  configuration.configFileName = Ask(configName);
  if (configuration.configFileName.empty()) configuration.configFileName = defaultConfigFileName;
  return configuration;
}

void WriteConfigFile(const Configuration& configuration) {
  const Text& name = configuration.configFileName;
  // Refused before anything is looked at, as opening such a name would be.
  if (HasWildcards(name)) RunError(errorBadFileName, atWildcard, name + " is a wildcard pattern; name one file.");
  Temporary temporary;
  bool changing = false;
  try {
    ReplaceTarget target = ReplaceTargetOf(name);
    RefuseWhatCannotBeReplaced(name, target);
    int old = target.kind == NameKind::Plain ? LockConfiguration(name, target.file) : 0;
    // Replacing one of its names would leave the others with the old text,
    // and rewriting it in place could leave it half-written.
    if (old != 0 && FactsOfFile(old).linkCount > 1) {
      Refuse(name + " has other names (hard links); replacing it would part them.", errorFileAccess, atHardLinks);
    }
    // From here on files change: a break (Ctrl-C) waits until the old file
    // has been replaced or kept.
    BeginFileChange();
    changing = true;
    Text folder = FolderPrefixOf(target.file);
    ClearLeftovers(folder, target.file);
    temporary = CreateTemporary(folder, target.file);
    WriteLines(temporary.file, configuration);
    if (old != 0 && !CopyOwnerAndMode(temporary.file, old)) {
      Refuse(name + " has an owner or group that this run cannot keep.", errorPermissionDenied, atOwnerNotKept);
    }
    FlushFile(temporary.file);
    CloseFile(temporary.file);
    temporary.file = 0;
    int unconfirmed = ReplaceFile(temporary.name, target.file);
    if (unconfirmed != 0) {
      bool undone = old != 0 ? PutBackOld(old, folder, target.file) : RemoveNew(temporary, target.file);
      Text outcome = !undone    ? "it may hold the new text."
                     : old != 0 ? "the old file is back."
                                : "the new file is gone again.";
      Refuse(name + ": the disk did not confirm the change; " + outcome, unconfirmed, atChangeNotConfirmed);
    }
    CloseFile(temporary.lock);
    if (old != 0) CloseFile(old);
  } catch (const RunFailure&) {
    DiscardTemporary(temporary);
    if (changing) EndFileChange();
    throw;
  }
  EndFileChange();
}

void RunPradel() {
  ClearScreen();
  PrintBanner();
  Configuration configuration = AskConfiguration();
  PrintText("Writing Configuration file....");
  PrintLineEnd();
  WriteConfigFile(configuration);
  CloseAllFiles();
  EndProgram();
}
