// The screen model: 25 x 80 cells, the cursor with its deferred wrap, the
// scroll at row 25, the cursor shape and the three low-memory bytes. Every
// output operation changes the model only; the terminal back end draws it.
#include "screen.h"

#include <cstring>

#include "clock.h"
#include "console.h"
#include "dos_errors.h"
#include "program.h"
#include "terminal.h"

namespace {

constexpr uint8_t blank = ' ';
constexpr int defaultCursorStart = 6;
constexpr int defaultCursorEnd = 7;

// Where the screen fails: its own numbers after "pgm-ctr:".
constexpr int atMoveCursor = 210;
constexpr int atScreenRowText = 211;

ScreenModel FreshScreen() {
  ScreenModel fresh;
  std::memset(fresh.cells, blank, sizeof fresh.cells);
  fresh.row = 1;
  fresh.column = 1;
  fresh.pendingWrap = false;
  fresh.cursorVisible = true;
  fresh.cursorStart = defaultCursorStart;
  fresh.cursorEnd = defaultCursorEnd;
  fresh.cursorEndByte = defaultCursorEnd;
  fresh.cursorStartByte = defaultCursorStart;
  fresh.keyboardFlags = 0;
  return fresh;
}

ScreenModel screen = FreshScreen();

// Linear addresses (segment * 16 + offset) of the bytes the programs use.
constexpr int cursorEndAddress = biosDataSegment * 16 + cursorEndOffset;
constexpr int cursorStartAddress = biosDataSegment * 16 + cursorStartOffset;
constexpr int keyboardFlagsAddress = keyboardFlagsSegment * 16 + keyboardFlagsOffset;

// In terminal mode the screen follows the model; the back end decides when
// to draw so that printing loops do not flicker.
void Changed() {
  if (CurrentConsoleMode() == ConsoleMode::Terminal) TerminalDrawSoon();
}

Text RowCells(int row) {
  const uint8_t* cells = screen.cells[row - 1];
  return Text(reinterpret_cast<const char*>(cells), screenColumns);
}

void BlankRow(int row) { std::memset(screen.cells[row - 1], blank, screenColumns); }

void ScrollUp() {
  screen.scrolledOff.push_back(ScreenRowText(1));
  std::memmove(screen.cells[0], screen.cells[1], sizeof screen.cells - screenColumns);
  BlankRow(screenRows);
}

// Column 1 of the next row, scrolling on row 25.
void NextRow() {
  screen.column = 1;
  screen.pendingWrap = false;
  if (screen.row == screenRows) {
    ScrollUp();
  } else {
    ++screen.row;
  }
}

void CarryPendingWrap() {
  if (screen.pendingWrap) NextRow();
}

void PutCharacter(char c, bool last) {
  screen.cells[screen.row - 1][screen.column - 1] = static_cast<uint8_t>(c);
  if (screen.column < screenColumns) {
    ++screen.column;
  } else if (last) {
    screen.pendingWrap = true;
  } else {
    NextRow();
  }
}

// Code page 437 to UTF-8, without trailing blanks (a 0 cell shows as a blank too).
std::string RowForTranscript(const Text& cells) {
  std::string row = Cp437ToUtf8(cells);
  size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

std::string JoinRows(const std::vector<std::string>& rows) {
  size_t count = rows.size();
  while (count > 0 && rows[count - 1].empty()) --count;
  std::string text;
  for (size_t i = 0; i < count; ++i) text += rows[i] + "\n";
  return text;
}

std::vector<std::string> FinalRows() {
  std::vector<std::string> rows;
  for (int row = 1; row <= screenRows; ++row) rows.push_back(RowForTranscript(RowCells(row)));
  return rows;
}

}  // namespace

ScreenModel& Screen() { return screen; }

void ResetScreen() { screen = FreshScreen(); }

void ClearScreen() {
  std::memset(screen.cells, blank, sizeof screen.cells);
  screen.row = 1;
  screen.column = 1;
  screen.pendingWrap = false;
  Changed();
}

// A text that would have to break is started on a fresh row, unless it is
// longer than a row anyway; the move after the last character is deferred.
void PrintText(const Text& text) {
  CarryPendingWrap();
  int room = screenColumns - screen.column + 1;
  if (static_cast<int64_t>(text.size()) > room && text.size() <= static_cast<size_t>(screenColumns)) NextRow();
  for (size_t i = 0; i < text.size(); ++i) PutCharacter(text[i], i + 1 == text.size());
  Changed();
}

void PrintLineEnd() {
  CarryPendingWrap();
  NextRow();
  Changed();
}

void PrintLine(const Text& text) {
  PrintText(text);
  PrintLineEnd();
}

void PrintNumber(double value) { PrintText(NumberText(value) + " "); }

void PrintTab(int column) {
  if (column < 1) column = 1;
  if (column > screenColumns) column = (column - 1) % screenColumns + 1;
  CarryPendingWrap();
  if (screen.column > column) NextRow();
  while (screen.column < column) screen.cells[screen.row - 1][screen.column++ - 1] = blank;
  Changed();
}

void Beep() {
  if (CurrentConsoleMode() != ConsoleMode::Terminal) return;
  TerminalDraw();
  TerminalBell();
  // Eight ticks of the 18.2 Hz clock: the programs rely on the pause.
  PauseMilliseconds(440);
}

void MoveCursor(int row, int column) {
  if (row < 0 || row > screenRows || column < 0 || column > screenColumns) RunError(errorBadArgument, atMoveCursor);
  if (row != 0) screen.row = row;
  if (column != 0) screen.column = column;
  screen.pendingWrap = false;
  Changed();
}

int CursorRow() { return screen.row; }
int CursorColumn() { return screen.column; }

void ShowCursor(bool on) {
  screen.cursorVisible = on;
  Changed();
}

// Like the BIOS, the shape is also stored in the low-memory bytes, where the
// editors read it back to restore it.
void SetCursorShape(int startLine, int endLine) {
  if (startLine >= 0 && startLine <= 32) {
    screen.cursorStart = startLine;
    screen.cursorStartByte = static_cast<uint8_t>(startLine);
  }
  if (endLine >= 0 && endLine <= 32) {
    screen.cursorEnd = endLine;
    screen.cursorEndByte = static_cast<uint8_t>(endLine);
  }
  Changed();
}

uint8_t PeekByte(int segment, int offset) {
  switch (segment * 16 + offset) {
    case cursorEndAddress: return screen.cursorEndByte;
    case cursorStartAddress: return screen.cursorStartByte;
    case keyboardFlagsAddress: return screen.keyboardFlags;
    default: return 0;
  }
}

// Only the three kept bytes can be written; the rest of memory is not there.
void PokeByte(int segment, int offset, uint8_t value) {
  switch (segment * 16 + offset) {
    case cursorEndAddress: screen.cursorEndByte = value; break;
    case cursorStartAddress: screen.cursorStartByte = value; break;
    case keyboardFlagsAddress: screen.keyboardFlags = value; break;
    default: break;
  }
}

Text ScreenRowText(int row) {
  if (row < 1 || row > screenRows) RunError(errorBadArgument, atScreenRowText);
  return TrimRight(RowCells(row));
}

std::string ScreenTranscript() {
  std::vector<std::string> rows;
  for (const Text& row : screen.scrolledOff) rows.push_back(RowForTranscript(row));
  for (std::string& row : FinalRows()) rows.push_back(std::move(row));
  return JoinRows(rows);
}

std::string FinalScreenText() { return JoinRows(FinalRows()); }
