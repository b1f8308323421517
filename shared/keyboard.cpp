// Keys from the active back end, and the edited line input.
#include "keyboard.h"

#include <utility>

#include "console.h"
#include "headless.h"
#include "program.h"
#include "screen.h"
#include "terminal.h"

namespace {

constexpr int inputLineLimit = 255;
constexpr int keyPollMs = 100;
constexpr int exitCodeCtrlC = 130;

// The terminal delivers keys only by taking them, so a key seen by
// KeyWaiting is held here until TakeKey or ReadKey asks for it.
Text heldKey;

// The terminal back end makes Ctrl-C the interrupt (SIGINT). A terminal that
// would not be set so delivers it as a key: it ends the run at once too.
Text CheckedTerminalKey(int timeoutMs) {
  Text key = TerminalReadKey(timeoutMs);
  if (key == "\x03") throw ProgramEnd{exitCodeCtrlC};
  return key;
}

bool TerminalMode() { return CurrentConsoleMode() == ConsoleMode::Terminal; }

// Takes back the character echoed last, also across a row boundary.
void EraseEcho() {
  ScreenModel& screen = Screen();
  if (screen.pendingWrap) {
    screen.pendingWrap = false;
  } else if (screen.column > 1) {
    --screen.column;
  } else if (screen.row > 1) {
    --screen.row;
    screen.column = screenColumns;
  } else {
    return;
  }
  screen.cells[screen.row - 1][screen.column - 1] = ' ';
  if (TerminalMode()) TerminalDrawSoon();
}

// Characters that go into the line: one byte that is not a control code.
bool TakesIntoLine(const Text& key) {
  return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 && key[0] != 127;
}

}  // namespace

bool KeyWaiting() {
  CheckSignals();
  if (!TerminalMode()) return HeadlessKeyWaiting();
  if (!heldKey.empty()) return true;
  // Callers wait in a loop on this; the short wait keeps that loop idle.
  TerminalDraw();
  heldKey = CheckedTerminalKey(keyPollMs);
  CheckSignals();
  return !heldKey.empty();
}

Text TakeKey() {
  CheckSignals();
  if (!TerminalMode()) return HeadlessTakeKey();
  if (!heldKey.empty()) return std::exchange(heldKey, Text());
  return CheckedTerminalKey(0);
}

Text ReadKey() {
  CheckSignals();
  if (!TerminalMode()) return HeadlessTakeKey();
  if (!heldKey.empty()) return std::exchange(heldKey, Text());
  TerminalDraw();
  for (;;) {
    Text key = CheckedTerminalKey(keyPollMs);
    if (!key.empty()) return key;
    CheckSignals();
  }
}

Text InputLine(const Text& prompt, bool questionMark) {
  PrintText(prompt);
  if (questionMark) PrintText("? ");
  Text line;
  for (;;) {
    Text key = ReadKey();
    if (key == keyEnter) break;
    if (key == keyBackspace || key == keyLeft) {
      if (!line.empty()) {
        line.pop_back();
        EraseEcho();
      }
    } else if (key == keyEsc) {
      for (; !line.empty(); line.pop_back()) EraseEcho();
    } else if (TakesIntoLine(key) && line.size() < inputLineLimit) {
      line += key;
      PrintText(key);
    }
  }
  PrintLineEnd();
  return line;
}

Text FirstInputField(const Text& line) {
  size_t at = line.find_first_not_of(" \t\n");
  if (at == Text::npos) return Text();
  if (line[at] == '"') {
    size_t close = line.find('"', at + 1);
    return line.substr(at + 1, close == Text::npos ? Text::npos : close - at - 1);
  }
  size_t comma = line.find(',', at);
  return line.substr(at, comma == Text::npos ? Text::npos : comma - at);
}
