// The real-terminal back end: draws the screen model on the terminal with
// ncursesw and turns what the terminal sends into DOS key texts.
//
// The model is the truth; this file only shows it. A draw writes every cell
// into the curses window and hands the whole screen to the terminal in one
// update, so that nothing flickers. Keys are decoded by curses itself (keypad
// mode and terminfo); the sequences that xterm-compatible terminals send but a
// terminfo entry may leave out are taught to curses with define_key.
#include "terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <term.h>  // tputs; its capability macros are lower-case names, kept clear of below
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "clock.h"
#include "colour_match.h"
#include "dos_errors.h"
#include "failure_sentences.h"
#include "keyboard.h"
#include "line_terminal.h"
#include "program.h"
#include "screen.h"
#include "write_all.h"

namespace {

// Where the terminal back end fails: its number after "pgm-ctr:".
constexpr int atTerminalGone = 240;

// ---- State of the terminal while a run owns it --------------------------

enum class CursorLook { Hidden, Normal, Block };

// DECSCUSR styles: steady block for insert mode, steady underline as the DOS
// normal cursor, 0 for the terminal's own default.
constexpr int styleBlock = 2;
constexpr int styleUnderline = 4;
constexpr int styleDefault = 0;

// Printing loops ask for a draw very often; the terminal follows at most
// this often while nothing waits for a key.
constexpr int64_t drawIntervalMs = 30;
// An Esc byte with nothing after it for this long is the Esc key.
constexpr int escapeDelayMs = 50;

// What was last put on the terminal, to tell whether the model has changed.
struct DrawnScreen {
  uint8_t cells[screenRows][screenColumns];
  int row;
  int column;
  CursorLook look;
};

struct KeyCode {
  int code;  // a curses key code
  Text key;  // the DOS key text it stands for
};

struct TerminalState {
  SCREEN* screen = nullptr;
  bool started = false;
  bool lineMode = false;  // the line back end has the terminal
  bool drawnOnce = false;
  DrawnScreen drawn{};
  int64_t lastDrawMs = 0;
  // The cursor shape the model had when the terminal was taken over: the
  // run's normal cursor.
  int normalStart = 6;
  int normalEnd = 7;
  CursorLook shownLook = CursorLook::Normal;
  bool cursorStyles = false;  // the terminal understands DECSCUSR
  int shownStyle = -1;        // last style sent, -1 none yet
  bool alternateScreen = false;
  int backspaceByte = 127;  // what the terminal's Backspace key sends
  wchar_t glyphs[256]{};    // code page 437 to Unicode
  KeyCode keyCodes[64];
  int keyCodeCount = 0;
};

TerminalState terminal;

// ---- Locale and glyphs ---------------------------------------------------

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Only the character classification follows the user's locale: numbers and
// every other text the programs make must not change with it.
void ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (!CodesetIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The first code point of a UTF-8 text.
wchar_t DecodeUtf8(const std::string& bytes) {
  if (bytes.empty()) return L' ';
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned lead = byte(0);
  if (lead < 0x80) return static_cast<wchar_t>(lead);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (bytes.size() < length) return L'?';
  unsigned value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return static_cast<wchar_t>(value);
}

// The glyph of every code-page-437 byte, taken from the same conversion that
// the transcript uses, so that both show the same characters.
void BuildGlyphTable() {
  for (int code = 0; code < 256; ++code) {
    terminal.glyphs[code] = DecodeUtf8(Cp437ToUtf8(Text(1, static_cast<char>(code))));
  }
}

// A typed character as code page 437; -1 when the code page has no such
// character (it is then dropped, as a DOS keyboard could not type it).
int Cp437CodeOf(wchar_t character) {
  if (character >= 0 && character < 0x80) return static_cast<int>(character);
  for (int code = 0x80; code < 256; ++code) {
    if (terminal.glyphs[code] == character) return code;
  }
  return -1;
}

// ---- Terminal capabilities -----------------------------------------------

// A terminfo string, or nullptr when the entry does not have it.
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') return nullptr;
  return value;
}

bool TermNameIsXtermLike() {
  const char* name = std::getenv("TERM");
  if (name == nullptr) return false;
  for (const char* family : {"xterm", "tmux", "screen", "rxvt", "vte", "alacritty", "kitty", "foot", "wezterm", "gnome",
                             "konsole", "st-", "iterm"}) {
    if (std::strncmp(name, family, std::strlen(family)) == 0) return true;
  }
  return false;
}

// Backspace is whichever of 8 and 127 the terminal sends for it; the other
// one is Ctrl-Backspace. The terminal's erase character is the most reliable
// witness (terminal emulators set it to what their Backspace key sends);
// terminfo kbs comes next; 127 is what almost every terminal sends today.
int FindBackspaceByte() {
  int erase = erasechar();
  if (erase == 8 || erase == 127) return erase;
  const char* kbs = Capability("kbs");
  if (kbs != nullptr && kbs[1] == '\0' && (kbs[0] == 8 || kbs[0] == 127)) return kbs[0];
  return 127;
}

// ---- Key decoding --------------------------------------------------------

void AddKeyCode(int code, const Text& key) {
  if (code <= 0 || terminal.keyCodeCount >= 64) return;
  for (int i = 0; i < terminal.keyCodeCount; ++i) {
    if (terminal.keyCodes[i].code == code) return;
  }
  terminal.keyCodes[terminal.keyCodeCount++] = KeyCode{code, key};
}

// A key code that curses does not use yet, for keys it has no code of its own for.
int FreeKeyCode() {
  for (int code = KEY_MAX + 1; code < KEY_MAX + 2000; ++code) {
    char* bound = keybound(code, 0);
    if (bound == nullptr) {
      bool taken = false;
      for (int i = 0; i < terminal.keyCodeCount; ++i) taken |= terminal.keyCodes[i].code == code;
      if (!taken) return code;
    } else {
      std::free(bound);
    }
  }
  return -1;
}

// Teaches curses one more sequence for a key, unless the sequence already
// means something (or clashes with one that does).
void TeachSequence(const char* sequence, int code) {
  if (code > 0 && key_defined(sequence) == 0) define_key(sequence, code);
}

// The sequences xterm, tmux, screen, rxvt and the Linux console send for the
// DOS keys, beyond what the terminfo entry in use may list. Both the normal
// and the application (keypad) forms are taught.
struct ExtraSequences {
  int code;
  const char* sequences[5];
};

const ExtraSequences extraSequences[] = {
    {KEY_UP, {"\x1b[A", "\x1bOA"}},
    {KEY_DOWN, {"\x1b[B", "\x1bOB"}},
    {KEY_RIGHT, {"\x1b[C", "\x1bOC"}},
    {KEY_LEFT, {"\x1b[D", "\x1bOD"}},
    {KEY_HOME, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}},
    {KEY_END, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}},
    {KEY_IC, {"\x1b[2~"}},
    {KEY_DC, {"\x1b[3~"}},
    {KEY_PPAGE, {"\x1b[5~"}},
    {KEY_NPAGE, {"\x1b[6~"}},
    {KEY_F(1), {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
    {KEY_F(2), {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {KEY_F(3), {"\x1bOR", "\x1b[13~", "\x1b[[C"}},
    {KEY_F(4), {"\x1bOS", "\x1b[14~", "\x1b[[D"}},
    {KEY_F(5), {"\x1b[15~", "\x1b[[E"}},
    {KEY_F(6), {"\x1b[17~"}},
    {KEY_F(7), {"\x1b[18~"}},
    {KEY_F(8), {"\x1b[19~"}},
    {KEY_F(9), {"\x1b[20~"}},
    {KEY_F(10), {"\x1b[21~"}},
};

const char* const ctrlLeftSequences[] = {"\x1b[1;5D", "\x1b[5D", "\x1bOd"};
const char* const ctrlRightSequences[] = {"\x1b[1;5C", "\x1b[5C", "\x1bOc"};

// Ctrl-Left and Ctrl-Right have no standard curses code: terminfo names them
// in the extended capabilities kLFT5 and kRIT5, which curses binds to codes
// of its own; without them a code is chosen here.
int CodeForExtendedKey(const char* capability, const char* const* sequences, size_t count) {
  int code = 0;
  if (const char* sequence = Capability(capability)) {
    code = key_defined(sequence);
    if (code <= 0) {
      code = FreeKeyCode();
      if (code > 0) define_key(sequence, code);
    }
  }
  if (code <= 0) code = FreeKeyCode();
  for (size_t i = 0; i < count; ++i) TeachSequence(sequences[i], code);
  return code;
}

void DefineKeys() {
  for (const ExtraSequences& extra : extraSequences) {
    for (const char* sequence : extra.sequences) {
      if (sequence != nullptr) TeachSequence(sequence, extra.code);
    }
  }
  // The keypad keys report the same scan codes as the cursor block.
  const KeyCode standard[] = {
      {KEY_HOME, keyHome}, {KEY_A1, keyHome},   {KEY_UP, keyUp},       {KEY_PPAGE, keyPgUp},
      {KEY_A3, keyPgUp},   {KEY_LEFT, keyLeft}, {KEY_RIGHT, keyRight}, {KEY_END, keyEnd},
      {KEY_C1, keyEnd},    {KEY_LL, keyEnd},    {KEY_DOWN, keyDown},   {KEY_NPAGE, keyPgDn},
      {KEY_C3, keyPgDn},   {KEY_IC, keyIns},    {KEY_DC, keyDel},      {KEY_ENTER, keyEnter},
  };
  for (const KeyCode& entry : standard) AddKeyCode(entry.code, entry.key);
  for (int n = 1; n <= 10; ++n) AddKeyCode(KEY_F(n), ExtendedKey(58 + n));
  AddKeyCode(CodeForExtendedKey("kLFT5", ctrlLeftSequences, std::size(ctrlLeftSequences)), keyCtrlLeft);
  AddKeyCode(CodeForExtendedKey("kRIT5", ctrlRightSequences, std::size(ctrlRightSequences)), keyCtrlRight);
}

// The key text of one byte the terminal sent as a character.
Text KeyOfByte(int byte) {
  if (byte == terminal.backspaceByte) return keyBackspace;
  if (byte == 8 || byte == 127) return keyCtrlBackspace;
  // Ctrl-@ (Ctrl-2) is the extended key 3 on the PC.
  if (byte == 0) return ExtendedKey(3);
  return Text(1, static_cast<char>(byte));
}

// The key text of what curses delivered; empty for keys DOS has no code for.
Text KeyOfInput(int status, wint_t input) {
  if (status == KEY_CODE_YES) {
    int code = static_cast<int>(input);
    // Backspace found through terminfo kbs: decide by the byte it stands for.
    if (code == KEY_BACKSPACE) {
      const char* kbs = Capability("kbs");
      return KeyOfByte(kbs != nullptr && kbs[1] == '\0' ? static_cast<unsigned char>(kbs[0]) : terminal.backspaceByte);
    }
    for (int i = 0; i < terminal.keyCodeCount; ++i) {
      if (terminal.keyCodes[i].code == code) return terminal.keyCodes[i].key;
    }
    return Text();
  }
  // An Enter typed before the terminal went raw arrives as the line feed the
  // tty made of it; like the headless key stream, a line feed is Enter.
  if (input == L'\n') return keyEnter;
  int code = Cp437CodeOf(static_cast<wchar_t>(input));
  return code < 0 ? Text() : KeyOfByte(code);
}

// A key sequence that neither terminfo nor the table above knows (Alt- or
// Ctrl-Shift- combinations on many entries) reaches us as Esc followed at
// once by the rest. Delivered as keys it would be an Esc, which aborts an
// editor, and characters typed into the field; it is dropped instead. Only
// the control-sequence forms "Esc [ ... final" and "Esc O x" are taken:
// a person cannot type Esc and [ within the escape delay.
bool DropUnknownSequence() {
  wint_t next = 0;
  int status = wget_wch(stdscr, &next);
  if (status == ERR) return false;
  if (status != OK || (next != '[' && next != 'O')) {
    if (status == KEY_CODE_YES) {
      ungetch(static_cast<int>(next));
    } else {
      unget_wch(static_cast<wchar_t>(next));
    }
    return false;
  }
  if (next == 'O') {
    wget_wch(stdscr, &next);
    return true;
  }
  // Parameter and intermediate bytes, then one final byte.
  while (wget_wch(stdscr, &next) == OK && !(next >= 0x40 && next <= 0x7E)) {
  }
  return true;
}

// ---- Drawing -------------------------------------------------------------

bool IsNormalShape(int start, int end) {
  if (start == terminal.normalStart && end == terminal.normalEnd) return true;
  if (start == 6 && end == 7) return true;
  return start <= end && end - start + 1 <= 2;
}

CursorLook LookOf(const ScreenModel& model) {
  if (!model.cursorVisible) return CursorLook::Hidden;
  return IsNormalShape(model.cursorStart, model.cursorEnd) ? CursorLook::Normal : CursorLook::Block;
}

// A terminal that is gone cannot show anything more: its failure is dropped.
void WriteToTerminal(const std::string& bytes) {
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void SendCursorStyle(int style) {
  if (!terminal.cursorStyles || style == terminal.shownStyle) return;
  WriteToTerminal("\x1b[" + std::to_string(style) + " q");
  terminal.shownStyle = style;
}

// curses has visibility 1 (normal) and 2 (very visible); terminals that know
// DECSCUSR also get the DOS shapes: underline normally, a block for insert.
void ShowCursorLook(CursorLook look) {
  if (look == terminal.shownLook && terminal.drawnOnce) return;
  switch (look) {
    case CursorLook::Hidden: curs_set(0); break;
    case CursorLook::Normal:
      curs_set(1);
      SendCursorStyle(styleUnderline);
      break;
    case CursorLook::Block:
      // Some entries' "very visible" sequence does not show a hidden cursor.
      curs_set(1);
      curs_set(2);
      SendCursorStyle(styleBlock);
      break;
  }
  terminal.shownLook = look;
}

bool ModelMatchesDrawn(const ScreenModel& model) {
  return terminal.drawnOnce && model.row == terminal.drawn.row && model.column == terminal.drawn.column &&
         LookOf(model) == terminal.drawn.look &&
         std::memcmp(model.cells, terminal.drawn.cells, sizeof model.cells) == 0;
}

void PutCells(const ScreenModel& model) {
  int shownRows = LINES < screenRows ? LINES : screenRows;
  int shownColumns = COLS < screenColumns ? COLS : screenColumns;
  wchar_t glyphRow[screenColumns + 1];
  for (int row = 0; row < shownRows; ++row) {
    for (int column = 0; column < shownColumns; ++column) {
      glyphRow[column] = terminal.glyphs[model.cells[row][column]];
    }
    glyphRow[shownColumns] = L'\0';
    // The bottom-right cell of a screen exactly 25 x 80 makes curses report
    // an error after writing it (the cursor cannot advance); the cell is drawn.
    mvaddnwstr(row, 0, glyphRow, shownColumns);
  }
}

void Draw() {
  const ScreenModel& model = Screen();
  CursorLook look = LookOf(model);
  PutCells(model);
  // Hide before the update and show after it, so that the cursor never
  // flashes at its old place.
  if (look == CursorLook::Hidden) ShowCursorLook(look);
  if (model.row >= 1 && model.row <= LINES && model.column >= 1 && model.column <= COLS) {
    move(model.row - 1, model.column - 1);
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (look != CursorLook::Hidden) ShowCursorLook(look);

  std::memcpy(terminal.drawn.cells, model.cells, sizeof model.cells);
  terminal.drawn.row = model.row;
  terminal.drawn.column = model.column;
  terminal.drawn.look = look;
  terminal.drawnOnce = true;
  terminal.lastDrawMs = MonotonicMilliseconds();
}

void DrawIfChanged() {
  if (!ModelMatchesDrawn(Screen())) Draw();
}

// The picture on the terminal while one is shown, so that a resize draws it again.
struct ShownPicture {
  bool shown = false;
  ColourDepth depth = ColourDepth::Vga16;
  std::unique_ptr<PictureScreen> picture;
};
ShownPicture shownPicture;

void RedrawPicture() {
  if (shownPicture.shown) TerminalDrawPicture(*shownPicture.picture, shownPicture.depth);
}

// After a resize curses has a new idea of the screen; start from a blank one.
void RedrawAll() {
  clearok(curscr, TRUE);
  erase();
  terminal.drawnOnce = false;
  Draw();
}

// ---- Taking over and giving back -----------------------------------------

// Signals that curses would catch to end the process on its own. The
// program's signal handling decides when a run may end (never in the middle
// of a file change), so whatever was set before stays.
const int keptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

SCREEN* OpenScreen() {
  struct sigaction saved[std::size(keptSignals)];
  for (size_t i = 0; i < std::size(keptSignals); ++i) sigaction(keptSignals[i], nullptr, &saved[i]);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  for (size_t i = 0; i < std::size(keptSignals); ++i) sigaction(keptSignals[i], &saved[i], nullptr);
  return screen;
}

// Ctrl-C is the interrupt, as in every other program: the terminal turns it
// into SIGINT, so that it stops a run at any moment, also one that reads no
// key for a while (a conversion), with the same end as SIGINT. Ctrl-\ and
// Ctrl-Z stay keys.
void DeliverCtrlCAsSignal() {
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

// Whether the terminal description can move the cursor to a place on the
// screen; without one that knows this terminal it cannot.
bool CanAddressCursor() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return false;
  bool addresses = Capability("cup") != nullptr;
  del_curterm(cur_term);
  return addresses;
}

void SetInputModes() {
  raw();  // Ctrl-S, Ctrl-Z ... reach the program as keys
  noecho();
  nonl();  // Enter arrives as 13
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(escapeDelayMs);
  wtimeout(stdscr, 0);  // waiting is done with poll, so that signals end a wait
  DeliverCtrlCAsSignal();
}

void SetColours() {
  if (!has_colors()) return;
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLACK);  // attribute 7: light grey on black
  bkgdset(static_cast<chtype>(' ') | COLOR_PAIR(1));
  attrset(COLOR_PAIR(1));
}

bool RefuseTerminal() {
  std::fprintf(stderr, "Cannot use this terminal (TERM=%s).\n",
               std::getenv("TERM") != nullptr ? std::getenv("TERM") : "");
  return false;
}

void StopTerminalAtExit() { StopTerminal(); }

int WriteByteToStdout(int byte) { return std::fputc(byte, stdout); }

}  // namespace

bool StartTerminal() {
  if (terminal.started) return true;
  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(StopTerminalAtExit);
    atExitSet = true;
  }
  ChooseLocale();
  if (!CanAddressCursor()) {
    if (!StartLineTerminal()) return RefuseTerminal();
    terminal.lineMode = true;
    terminal.started = true;
    return true;
  }
  terminal.screen = OpenScreen();
  if (terminal.screen == nullptr) return RefuseTerminal();
  terminal.backspaceByte = FindBackspaceByte();
  SetInputModes();
  SetColours();
  BuildGlyphTable();
  terminal.keyCodeCount = 0;
  DefineKeys();
  terminal.cursorStyles = Capability("Ss") != nullptr || TermNameIsXtermLike();
  terminal.alternateScreen = Capability("smcup") != nullptr;
  terminal.normalStart = Screen().cursorStart;
  terminal.normalEnd = Screen().cursorEnd;
  terminal.shownStyle = -1;
  terminal.drawnOnce = false;
  terminal.started = true;

  erase();
  Draw();
  return true;
}

void StopTerminal() {
  if (!terminal.started) return;
  terminal.started = false;
  if (terminal.lineMode) {
    terminal.lineMode = false;
    StopLineTerminal();
    return;
  }
  curs_set(1);
  endwin();
  // Keys typed ahead but never read (a password typed longer than its field)
  // must not reach the shell that reads the terminal next.
  tcflush(STDIN_FILENO, TCIFLUSH);
  if (terminal.shownStyle >= 0) {
    terminal.shownStyle = -1;
    SendCursorStyle(styleDefault);
  }
  // Without an alternate screen the drawn screen is still there; clear it so
  // that the final screen below is not shown twice. A terminal that cannot
  // even clear at least gets the final screen on a line of its own.
  if (!terminal.alternateScreen) {
    if (const char* clearing = Capability("clear")) {
      tputs(clearing, 1, WriteByteToStdout);
    } else {
      std::fputs("\r\n", stdout);
    }
  }
  std::fflush(stdout);
  delscreen(terminal.screen);
  terminal.screen = nullptr;
  // What the program showed stays on the user's screen, as it would on DOS.
  WriteToTerminal(FinalScreenText());
}

void TerminalDraw() {
  if (!terminal.started) return;
  if (terminal.lineMode) {
    LineTerminalDraw();
    return;
  }
  Draw();
}

void TerminalDrawSoon() {
  if (!terminal.started) return;
  if (MonotonicMilliseconds() - terminal.lastDrawMs < drawIntervalMs) return;
  if (terminal.lineMode) {
    LineTerminalDraw();
    terminal.lastDrawMs = MonotonicMilliseconds();
    return;
  }
  DrawIfChanged();
}

Text TerminalReadKey(int timeoutMs) {
  if (!terminal.started) return Text();
  if (terminal.lineMode) return LineTerminalReadKey(timeoutMs);
  // The screen is current whenever the user is asked for a key; a mere
  // look for a waiting key only keeps the pace of TerminalDrawSoon.
  if (timeoutMs == 0) {
    TerminalDrawSoon();
  } else {
    DrawIfChanged();
  }
  int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMilliseconds() + timeoutMs;
  bool hungUp = false;
  for (;;) {
    wint_t input = 0;
    int status = wget_wch(stdscr, &input);
    if (status == KEY_CODE_YES && input == KEY_RESIZE) {
      RedrawAll();
      RedrawPicture();
      continue;
    }
    if (status == OK && input == 0x1b && DropUnknownSequence()) continue;
    if (status != ERR) {
      Text key = KeyOfInput(status, input);
      if (!key.empty()) return key;
      continue;  // a key DOS has no code for
    }
    // The terminal is gone: no key can ever come.
    if (hungUp) RunError(errorDeviceIo, atTerminalGone, terminalClosedSentence);

    int waitMs = -1;
    if (deadline >= 0) {
      int64_t left = deadline - MonotonicMilliseconds();
      if (left <= 0) return Text();
      waitMs = static_cast<int>(left);
    }
    pollfd input_fd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input_fd, 1, waitMs);
    // A signal ends the wait at once, so that the keyboard layer can act on it.
    if (ready < 0) return Text();
    if (ready == 0) return Text();
    if ((input_fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hungUp = true;
  }
}

void TerminalBell() {
  if (!terminal.started) return;
  if (terminal.lineMode) {
    LineTerminalBell();
    return;
  }
  beep();
}

// ---- Pictures ------------------------------------------------------------
//
// A picture is written as colour sequences of its own, beside curses: the
// xterm-256color description has no capability for direct colours, and the
// picture's cells are not the model's. The write ends with the attributes
// reset, as curses leaves them after an update, and ending the picture has
// curses repaint every cell, so nothing of the picture stays behind.

namespace {

// The ANSI colour number of each DOS colour of 0..7 (DOS counts blue before red).
constexpr int ansiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
const char* const upperHalfBlock = "\xE2\x96\x80";

void AppendColours(std::string& out, Rgb top, Rgb bottom, ColourDepth depth) {
  char sequence[64];
  switch (depth) {
    case ColourDepth::Direct:
      std::snprintf(sequence, sizeof sequence, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", top.red, top.green, top.blue,
                    bottom.red, bottom.green, bottom.blue);
      break;
    case ColourDepth::Palette256:
      std::snprintf(sequence, sizeof sequence, "\x1b[38;5;%d;48;5;%dm", NearestPaletteColour(top),
                    NearestPaletteColour(bottom));
      break;
    case ColourDepth::Vga16: {
      int fg = NearestVgaColour(top);
      int bg = NearestVgaColour(bottom);
      std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dm", (fg >= 8 ? 90 : 30) + ansiOfDos[fg & 7],
                    (bg >= 8 ? 100 : 40) + ansiOfDos[bg & 7]);
      break;
    }
  }
  out += sequence;
}

void AppendMove(std::string& out, int row, int column) {
  if (const char* cup = Capability("cup")) {
    out += tiparm(cup, row, column);
  } else {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  }
}

}  // namespace

bool TerminalCanAddressCursor() {
  if (terminal.started) return !terminal.lineMode;
  return CanAddressCursor();
}

bool TerminalShowsPictures() { return terminal.started && !terminal.lineMode; }

int TerminalColourCount() {
  if (!TerminalShowsPictures()) return 0;
  int colours = tigetnum("colors");
  return colours > 0 ? colours : 0;
}

void TerminalDrawPicture(const PictureScreen& picture, ColourDepth depth) {
  if (!TerminalShowsPictures()) return;
  if (&picture != shownPicture.picture.get()) {
    if (shownPicture.picture == nullptr) shownPicture.picture = std::make_unique<PictureScreen>();
    *shownPicture.picture = picture;
  }
  shownPicture.shown = true;
  shownPicture.depth = depth;
  ShowCursorLook(CursorLook::Hidden);
  int shownRows = std::min(pictureTextRows, LINES - 1);
  int shownColumns = std::min(screenColumns, COLS);
  std::string out;
  out.reserve(static_cast<size_t>(shownRows) * shownColumns * 24 + 256);
  for (int row = 0; row < shownRows; ++row) {
    AppendMove(out, row, 0);
    bool first = true;
    Rgb lastTop, lastBottom;
    for (int column = 0; column < shownColumns; ++column) {
      Rgb top = picture.cells[2 * row][column];
      Rgb bottom = picture.cells[2 * row + 1][column];
      if (first || ShownColour(top, depth) != ShownColour(lastTop, depth) ||
          ShownColour(bottom, depth) != ShownColour(lastBottom, depth)) {
        AppendColours(out, top, bottom, depth);
      }
      first = false;
      lastTop = top;
      lastBottom = bottom;
      out += upperHalfBlock;
    }
  }
  // The status line in light grey on black; the last cell is cleared rather
  // than written, so that no terminal scrolls.
  if (shownRows >= 0 && LINES > shownRows) {
    AppendMove(out, shownRows, 0);
    out += "\x1b[0m\x1b[37;40m";
    Text status = picture.statusLine.substr(0, static_cast<size_t>(std::max(0, shownColumns - 1)));
    out += Cp437ToUtf8(status);
    out += "\x1b[K";
  }
  out += "\x1b[0m";
  WriteToTerminal(out);
}

// The terminal is cleared as curses cleared it when the run began (in the
// screen's light grey on black), and curses is told so: a screen of blank
// cells in those colours, the cursor at the top left. It then draws the
// model as it drew it from the start, so the screen comes back byte for
// byte, blank cells included.
void TerminalEndPicture() {
  if (!TerminalShowsPictures()) return;
  shownPicture.shown = false;
  std::string out = "\x1b[0m";
  const char* foreground = Capability("setaf");
  const char* background = Capability("setab");
  bool coloured = has_colors() && foreground != nullptr && background != nullptr;
  // tiparm answers in one buffer of its own: each answer is taken before the next.
  if (coloured) {
    out += tiparm(foreground, COLOR_WHITE);
    out += tiparm(background, COLOR_BLACK);
  }
  const char* clearing = Capability("clear");
  out += clearing != nullptr ? clearing : "\x1b[H\x1b[2J";
  WriteToTerminal(out);
  chtype blank = static_cast<chtype>(' ') | (coloured ? COLOR_PAIR(1) : 0);
  vidattr(coloured ? COLOR_PAIR(1) : A_NORMAL);
  mvcur(-1, -1, 0, 0);
  chtype kept = getbkgd(curscr);
  wbkgdset(curscr, blank);
  werase(curscr);
  wbkgdset(curscr, kept);
  touchwin(stdscr);
  terminal.drawnOnce = false;
  Draw();
}
