// Test-only tool for the real-terminal tests: shows the bytes of every key
// text the platform delivers, one numbered row per key ("key 3: 0 72"), so a
// test that types into a real terminal can read back what each key became.
// F2 switches the cursor off and on, Ins between the normal and the taller
// insert-mode cursor; Enter twice in a row ends the run. The first and the
// last row show a few code-page-437 glyphs.
#include <string>

#include "keyboard.h"
#include "program.h"
#include "screen.h"

namespace {

Text KeyBytes(const Text& key) {
  Text shown;
  for (char byte : key) {
    if (!shown.empty()) shown += " ";
    shown += std::to_string(static_cast<unsigned char>(byte));
  }
  return shown;
}

// Code-page-437 characters the programs print: the banner's square, the
// fill character, a control code shown as its glyph, box lines.
const Text glyphs = "\xFE\xB1\x01\xC9\xCD\xBB";

void RunKeyEcho() {
  ClearScreen();
  PrintText("glyphs: " + glyphs);
  PrintLineEnd();
  PrintText("key echo ready");
  PrintLineEnd();
  bool cursorOn = true;
  bool insertShape = false;
  Text previous;
  for (int count = 1;; ++count) {
    Text key = ReadKey();
    PrintText("key " + std::to_string(count) + ": " + KeyBytes(key));
    PrintLineEnd();
    if (key == ExtendedKey(60)) {
      cursorOn = !cursorOn;
      ShowCursor(cursorOn);
    }
    if (key == keyIns) {
      insertShape = !insertShape;
      SetCursorShape(insertShape ? 4 : 6, 7);
    }
    if (key == keyEnter && previous == keyEnter) break;
    previous = key;
  }
  PrintText("key echo done: " + glyphs);
  PrintLineEnd();
}

}  // namespace

int main(int argc, char** argv) { return ProgramMain(argc, argv, RunKeyEcho); }
