// A picture on the whole text screen: 24 rows of cells, each the upper half
// block (character 0xDF) with its two halves in colours of their own, and a
// bottom row of text in the screen's light grey on black. The text screen's
// model is left as it is while a picture is shown; ending the picture draws
// the model again, so the screen comes back exactly as it was.
//
// Only a terminal that can address the cursor shows pictures; the colours
// are the nearest the terminal has (see colour_match.h).
#pragma once

#include <cstdint>

#include "screen.h"
#include "text.h"

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr int pictureTextRows = screenRows - 1;  // the bottom row is the status line
constexpr int pictureCellRows = 2 * pictureTextRows;

struct PictureScreen {
  // Half cells: row 2r is the top half of text row r + 1, row 2r + 1 its bottom half.
  Rgb cells[pictureCellRows][screenColumns];
  Text statusLine;  // code page 437, at most 80 characters
};

// The colours a terminal can show.
enum class ColourDepth : uint8_t { Vga16, Palette256, Direct };

// True when the run's screen can show a picture (a terminal that places the
// cursor; never headless).
bool CanShowPicture();
// The terminal's colour depth: Direct when COLORTERM says truecolor or
// 24bit, Palette256 when the terminal description gives 256 colours, else
// the 16 colours of the DOS screen.
ColourDepth PictureColourDepth();
// Shows the picture (nothing on a screen that cannot).
void ShowPictureScreen(const PictureScreen& picture);
// The text screen again, drawn from the model.
void EndPictureScreen();
