// The 25 x 80 text screen, held as a model in memory. Back ends only draw it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

constexpr int screenRows = 25;
constexpr int screenColumns = 80;

// Attribute 7 (light grey on black) is the only one the programs use, so
// cells hold characters only.
struct ScreenModel {
  uint8_t cells[screenRows][screenColumns];
  int row;           // 1..25
  int column;        // 1..80
  bool pendingWrap;  // a text filled column 80; the move to the next row is deferred
  bool cursorVisible;
  int cursorStart;  // scan lines 0..32
  int cursorEnd;
  std::vector<Text> scrolledOff;  // rows that scrolled off the top, oldest first
  uint8_t cursorEndByte;          // 0040:0060
  uint8_t cursorStartByte;        // 0040:0061
  uint8_t keyboardFlags;          // 0000:0417, bit 7 = Insert
};

// The one screen of the run.
ScreenModel& Screen();
// Blank screen, cursor at 1,1, visible, normal shape, default low-memory bytes.
void ResetScreen();

void ClearScreen();
void PrintText(const Text& text);
void PrintLineEnd();
// The text, then a line end.
void PrintLine(const Text& text);
void PrintNumber(double value);
void PrintTab(int column);
void Beep();

// Row or column 0 keeps the current one; anything outside the screen is error 5.
void MoveCursor(int row, int column);
int CursorRow();
int CursorColumn();
void ShowCursor(bool on);
// A value above 32 or below 0 leaves that line as it was; -1 keeps it too.
void SetCursorShape(int startLine, int endLine);

// The three low-memory bytes the layer keeps, as segment and offset; any
// other byte reads as 0 and takes no write.
constexpr int biosDataSegment = 0x40;
constexpr int cursorEndOffset = 0x60;    // 0040:0060, the cursor's end scan line
constexpr int cursorStartOffset = 0x61;  // 0040:0061, its start scan line in the low four bits
constexpr int keyboardFlagsSegment = 0;
constexpr int keyboardFlagsOffset = 0x417;  // 0000:0417, the keyboard flags
constexpr uint8_t insertFlag = 0x80;        // the keyboard flag that is set while Insert is on

uint8_t PeekByte(int segment, int offset);
void PokeByte(int segment, int offset, uint8_t value);

// Row r (1..25) as code-page-437 text without trailing blanks.
Text ScreenRowText(int row);
// Every scrolled-off row, then rows 1..25, trailing blanks and trailing empty
// rows dropped, each row ended by a line feed, in UTF-8.
std::string ScreenTranscript();
// Rows 1..25 only, same form as the transcript (what the terminal leaves behind).
std::string FinalScreenText();
