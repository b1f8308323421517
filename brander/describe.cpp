// The upload description entry: a file-list style screen on which the
// operator types up to five description lines, then a password field.
//
// Every line of the entry keeps a fixed screen row from the start on; the
// marks and fields are always drawn at explicit positions, so moving about
// between the lines never shifts them.
#include "describe.h"

#include <algorithm>

#include "clock.h"
#include "gif_walker.h"
#include "keyboard.h"
#include "line_editor.h"
#include "picture_view.h"
#include "program.h"
#include "run.h"
#include "screen.h"

std::array<Text, descriptionLineCount> descriptionLines;

namespace {

constexpr int descriptionColumn = 33;
constexpr int markColumn = 31;
constexpr int counterColumn = 57;
constexpr int lastDownRow = 24;  // Down moves only while the line is above this row
constexpr int passwordWidth = 12;
constexpr size_t nameWidth = 12;  // the file-list row's name field, as its dashes show

const Text headerText = "Filename     Size     Date      Description";
const Text rulerText = "------------ -------  --------  ---------------------------------------------";
const Text passwordRuleText = "          __________";

struct DescriptionEntry {
  int topRow = 0;  // screen row of line 1
  int currentRow = 0;
  int currentLine = 1;  // 1..5
  int lineCount = 1;    // lines 1..lineCount are in use
  int position = 0;     // cursor position within the line, for EditLine
  int lowestRow = 0;    // the lowest row the entry has opened
};

Text& Line(int number) { return descriptionLines[number - 1]; }

bool IsBlankLine(const Text& line) { return line == Blanks(descriptionWidth); }

void PrintAt(int row, int column, const Text& text) {
  MoveCursor(row, column);
  PrintText(text);
}

[[noreturn]] void AbortRun() {
  PrintLineEnd();
  PrintText("Vexlo Aborted!");
  PrintLineEnd();
  EndProgram(1);
}

// Scrolls the screen up so that all five lines below (and on) the top row
// fit on it, the last one no lower than the last row that Down reaches, so
// that Down goes from every line to the next; the lines then never need to
// scroll while they are edited.
int MakeRoomForLines(int topRow) {
  int overflow = topRow + descriptionLineCount - 1 - lastDownRow;
  if (overflow <= 0) return topRow;
  int column = CursorColumn();
  MoveCursor(screenRows, 1);
  for (int i = 0; i < overflow; ++i) PrintLineEnd();
  MoveCursor(topRow - overflow, column);
  return topRow - overflow;
}

// Header, ruler and the file row; returns the row of the file row.
int ShowFileListRow() {
  PrintLineEnd();
  PrintText(headerText);
  PrintLineEnd();
  PrintText(rulerText);
  PrintLineEnd();
  const Text& name = runOptions.gifName;
  PrintText(PadRight(FileListName(name), nameWidth + 1) + " " + FileSizeText(name) + "  " + TodayShortDate());
  return MakeRoomForLines(CursorRow());
}

void ShowLineCounter(const DescriptionEntry& entry) {
  PrintAt(entry.topRow - 2, counterColumn,
          "Line: " + FormatNumber("##", entry.currentLine) + " of " + FormatNumber("##", entry.lineCount));
}

int RowOfLine(const DescriptionEntry& entry, int number) { return entry.topRow + number - 1; }

// A blank last line (not line 1) is given up again: its mark goes and the
// count drops. `number` is the line the caller is leaving or ending on.
void DropBlankLastLine(DescriptionEntry& entry, int number) {
  if (number != entry.lineCount || entry.lineCount <= 1 || !IsBlankLine(Line(number))) return;
  PrintAt(RowOfLine(entry, number), markColumn, " ");
  Line(number).clear();
  --entry.lineCount;
}

// Enter: on to the start of the next line, opening it with its mark.
void OpenNextLine(DescriptionEntry& entry) {
  entry.position = 0;
  if (entry.currentLine == descriptionLineCount) return;
  ++entry.currentLine;
  ++entry.currentRow;
  PrintAt(entry.currentRow, markColumn, "|");
  entry.lineCount = std::max(entry.lineCount, entry.currentLine);
  entry.lowestRow = std::max(entry.lowestRow, entry.currentRow);
}

void MoveToPreviousLineEnd(DescriptionEntry& entry) {
  --entry.currentLine;
  --entry.currentRow;
  entry.position = descriptionWidth - 1;
}

// Acts on the key that ended the edit of a line (Esc is handled by the loop).
void ActOnLineKey(DescriptionEntry& entry, const Text& key) {
  if (key == keyEnter) {
    OpenNextLine(entry);
  } else if (key == keyRight) {
    if (entry.lineCount > entry.currentLine) {
      OpenNextLine(entry);
    } else {
      entry.position = 0;
    }
  } else if (key == keyLeft) {
    if (entry.currentLine > 1) MoveToPreviousLineEnd(entry);
  } else if (key == keyBackspace) {
    if (entry.currentLine > 1) {
      DropBlankLastLine(entry, entry.currentLine);
      MoveToPreviousLineEnd(entry);
      Line(entry.currentLine)[descriptionWidth - 1] = ' ';
    }
  } else if (key == keyUp) {
    if (entry.currentRow > entry.topRow) {
      --entry.currentLine;
      --entry.currentRow;
      DropBlankLastLine(entry, entry.currentLine + 1);
    }
  } else if (key == keyDown) {
    if (entry.currentRow < lastDownRow && entry.lineCount > entry.currentLine) {
      ++entry.currentLine;
      ++entry.currentRow;
    }
  }
}

void EditDescription(DescriptionEntry& entry) {
  for (;;) {
    ShowLineCounter(entry);
    Text& line = Line(entry.currentLine);
    if (line.empty()) line = Blanks(descriptionWidth);
    int row = entry.currentRow;
    int column = descriptionColumn;
    Text key;
    EditLine(row, column, entry.position, line, key);
    if (key == keyEsc) {
      DropBlankLastLine(entry, entry.lineCount);
      return;
    }
    // F2 shows the picture being described; the entry goes on as it was.
    if (key == keyF2) {
      ShowPictureView(runOptions.gifName);
      continue;
    }
    ActOnLineKey(entry, key);
  }
}

// Messages after the entry start on the row below its lowest line.
void MoveBelowEntry(const DescriptionEntry& entry) { MoveCursor(entry.lowestRow, 1); }

// The password is asked for but not kept: the field shows masks only and its
// text is wiped as soon as the edit ends.
Text AskPassword() {
  PrintLineEnd();
  PrintText(passwordRuleText);
  PrintLineEnd();
  PrintText("Password:");
  Text secret = Blanks(passwordWidth);
  int row = 0;
  int column = 0;
  int position = 1;
  Text key;
  EditSecretLine(row, column, position, secret, key);
  secret.assign(secret.size(), ' ');
  return key;
}

}  // namespace

Text FileListName(const Text& name) {
  // DisplayName gives one byte (one cell) for each character on the screen.
  const size_t folderEnd = name.find_last_of("/\\");
  Text shown = DisplayName(folderEnd == Text::npos ? name : name.substr(folderEnd + 1));
  if (shown.size() <= nameWidth) return shown;
  // The dot that starts a Linux dot-file's name begins no extension.
  if (shown.find('.', 1) == Text::npos) return shown.substr(0, nameWidth - 1) + "~";
  return shown.substr(0, nameWidth - 5) + "~" + shown.substr(shown.size() - 4);
}

void DescribeUpload() {
  for (Text& line : descriptionLines) line.clear();
  DescriptionEntry entry;
  entry.topRow = ShowFileListRow();
  entry.currentRow = entry.topRow;
  entry.lowestRow = entry.topRow;

  EditDescription(entry);

  MoveBelowEntry(entry);
  if (entry.lineCount == 1 && IsBlankLine(Line(1))) AbortRun();
  if (AskPassword() == keyEsc) AbortRun();
}
