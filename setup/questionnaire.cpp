// Pradel's run: a fixed series of questions, each answered in the field
// editor, turned into the tester's switch line and written as its
// configuration file.
#include "questionnaire.h"

#include <charconv>
#include <cmath>

#include "field_editor.h"
#include "files.h"
#include "program.h"
#include "screen.h"

namespace {

constexpr int versionNumber = 20;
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
// The temporary file's name is one of PRADEL00.TMP .. PRADEL99.TMP, the first
// that no file holds, so that no file of the operator's is ever overwritten.
constexpr int temporaryNameCount = 100;

void PrintBanner() {
  PrintText("Pradel " + FormatNumber("#.#", versionNumber / 10) + " of " + releaseDate + "; ");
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
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                               std::chars_format::scientific, 14);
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

Text NumberedTemporaryName(int number) {
  return "PRADEL" + Text(1, static_cast<char>('0' + number / 10)) +
         Text(1, static_cast<char>('0' + number % 10)) + ".TMP";
}

void WriteLines(const Text& fileName, const Configuration& configuration) {
  int f = FreeFileNumber();
  OpenFile(f, fileName, FileMode::Output);
  WriteText(f, configuration.switchLine);
  WriteLineEnd(f);
  for (const Text& descFile : configuration.descFiles) {
    WriteText(f, descFile);
    WriteLineEnd(f);
  }
  CloseFile(f);
}

// After a failed write: the half-written temporary file must not stay behind.
// A failure while cleaning up is dropped so that the first one is reported.
void DiscardTemporary(const Text& temporaryName) {
  try {
    CloseAllFiles();
    if (FileExists(temporaryName)) DeleteFiles(temporaryName);
  } catch (const RunFailure&) {
  }
}

}  // namespace

bool IsYes(const Text& answer) { return UpperCase(answer) == "Y"; }

Text NumericText(const Text& answer) {
  double magnitude = std::round(std::fabs(TextToNumber(answer)));
  if (!std::isfinite(magnitude)) RunError(6);
  return WholeNumberText(magnitude);
}

int NodeCountOf(const Text& answer) {
  double count = std::round(TextToNumber(answer));
  if (!(count >= -32768 && count <= 32767)) RunError(6);
  return static_cast<int>(count);
}

Text TemporaryNameFor(const Text& target) {
  Text folder = FolderPrefixOf(target);
  Text targetName = UpperCase(target.substr(folder.size()));
  for (int number = 0; number < temporaryNameCount; ++number) {
    Text name = NumberedTemporaryName(number);
    if (name != targetName && !FileExists(folder + name)) return folder + name;
  }
  RunError(75);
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
  const Text& target = configuration.configFileName;
  // Refused before anything is created, as opening such a name would be.
  if (HasWildcards(target)) RunError(64);
  Text temporaryName = TemporaryNameFor(target);
  // A break (Ctrl-C) waits until the old file has been replaced or kept.
  BeginFileChange();
  try {
    WriteLines(temporaryName, configuration);
    ReplaceFile(temporaryName, target);
  } catch (const RunFailure&) {
    DiscardTemporary(temporaryName);
    EndFileChange();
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
