// Pictures go to the terminal back end; headless runs have no screen to show
// them on.
#include "picture_screen.h"

#include <cstdlib>
#include <cstring>

#include "console.h"
#include "terminal.h"

bool CanShowPicture() { return CurrentConsoleMode() == ConsoleMode::Terminal && TerminalShowsPictures(); }

ColourDepth PictureColourDepth() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    return ColourDepth::Direct;
  }
  return TerminalColourCount() >= 256 ? ColourDepth::Palette256 : ColourDepth::Vga16;
}

void ShowPictureScreen(const PictureScreen& picture) {
  if (!CanShowPicture()) return;
  TerminalDrawPicture(picture, PictureColourDepth());
}

void EndPictureScreen() {
  if (!CanShowPicture()) return;
  TerminalEndPicture();
}
