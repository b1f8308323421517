// The line back end for terminals that cannot address the cursor.
//
// Nothing here moves a cursor or clears a screen: output is lines and one
// carriage return. Rows of the screen model are written in the order the
// cursor leaves them, converted as the headless transcript converts them;
// the row the cursor stands on is the "live" line, shown last and written
// over in place. Keys come straight from the terminal in its non-canonical
// mode; with no terminal description to go by, the escape sequences that
// terminals send for the DOS keys are decoded from the table below.
#include "line_terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "clock.h"
#include "dos_errors.h"
#include "failure_sentences.h"
#include "keyboard.h"
#include "program.h"
#include "screen.h"
#include "write_all.h"

namespace {

// Where the line back end fails: its number after "pgm-ctr:".
constexpr int atLineTerminalGone = 241;

// An Esc byte with nothing after it for this long is the Esc key.
constexpr int escapeDelayMs = 50;
// The live line stays one column short of the width, so that a terminal
// that wraps at its margin never moves it to a line of its own.
constexpr size_t liveColumns = screenColumns - 1;

struct Sequence {
  const char* bytes;
  Text key;
};

// What xterm-compatible terminals, the Linux console, rxvt and screen send
// for the keys the programs know, in the normal and the keypad forms.
const Sequence sequences[] = {
    {"\x1b[A", keyUp},
    {"\x1bOA", keyUp},
    {"\x1b[B", keyDown},
    {"\x1bOB", keyDown},
    {"\x1b[C", keyRight},
    {"\x1bOC", keyRight},
    {"\x1b[D", keyLeft},
    {"\x1bOD", keyLeft},
    {"\x1b[H", keyHome},
    {"\x1bOH", keyHome},
    {"\x1b[1~", keyHome},
    {"\x1b[7~", keyHome},
    {"\x1b[F", keyEnd},
    {"\x1bOF", keyEnd},
    {"\x1b[4~", keyEnd},
    {"\x1b[8~", keyEnd},
    {"\x1b[2~", keyIns},
    {"\x1b[3~", keyDel},
    {"\x1b[5~", keyPgUp},
    {"\x1b[6~", keyPgDn},
    {"\x1b[1;5D", keyCtrlLeft},
    {"\x1b[5D", keyCtrlLeft},
    {"\x1bOd", keyCtrlLeft},
    {"\x1b[1;5C", keyCtrlRight},
    {"\x1b[5C", keyCtrlRight},
    {"\x1bOc", keyCtrlRight},
    {"\x1bOP", ExtendedKey(59)},
    {"\x1bOQ", ExtendedKey(60)},
    {"\x1bOR", ExtendedKey(61)},
    {"\x1bOS", ExtendedKey(62)},
    {"\x1b[11~", ExtendedKey(59)},
    {"\x1b[12~", ExtendedKey(60)},
    {"\x1b[13~", ExtendedKey(61)},
    {"\x1b[14~", ExtendedKey(62)},
    {"\x1b[15~", ExtendedKey(63)},
    {"\x1b[17~", ExtendedKey(64)},
    {"\x1b[18~", ExtendedKey(65)},
    {"\x1b[19~", ExtendedKey(66)},
    {"\x1b[20~", ExtendedKey(67)},
    {"\x1b[21~", ExtendedKey(68)},
};

struct LineState {
  bool started = false;
  termios saved{};
  int backspaceByte = 127;  // what the terminal's Backspace key sends
  std::string pending;      // bytes read and not yet made into keys
  // Per row of the whole run (rows scrolled off first): whether it was
  // written as a finished line, and as what.
  std::vector<bool> written;
  std::vector<Text> shown;
  size_t settledScrolled = 0;  // scrolled-off rows that can no longer change
  bool liveOn = false;         // the last line on the terminal is the live one
  Text live;
};

LineState line;

void Write(const std::string& bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

// Back to the start of the live line, covering what it showed beyond `text`.
std::string OverLive(const Text& text) {
  if (!line.liveOn) return Cp437ToUtf8(text);
  std::string out = "\r" + Cp437ToUtf8(text);
  if (line.live.size() > text.size()) out += std::string(line.live.size() - text.size(), ' ');
  return out;
}

void WriteFinished(size_t row, const Text& text) {
  if (row < line.written.size() && line.written[row] && line.shown[row] == text) return;
  if (row >= line.written.size()) {
    line.written.resize(row + 1, false);
    line.shown.resize(row + 1);
  }
  Write(OverLive(text) + "\r\n");
  line.liveOn = false;
  line.written[row] = true;
  line.shown[row] = text;
}

void ShowLive(Text text) {
  if (text.size() > liveColumns) text = text.substr(text.size() - liveColumns);
  if (line.liveOn && text == line.live) return;
  if (!line.liveOn && text.empty()) return;
  Write(OverLive(text));
  line.liveOn = true;
  line.live = text;
}

// Every row up to `lastRow` of the screen (and every row that scrolled off
// since the last draw) that is not on the terminal as it now reads.
void WriteRowsUpTo(int lastRow) {
  const ScreenModel& screen = Screen();
  size_t scrolled = screen.scrolledOff.size();
  for (size_t row = line.settledScrolled; row < scrolled; ++row) WriteFinished(row, screen.scrolledOff[row]);
  line.settledScrolled = scrolled;
  for (int row = 1; row <= lastRow; ++row) WriteFinished(scrolled + row - 1, ScreenRowText(row));
}

// ---- Keys ----------------------------------------------------------------

// Waits up to timeoutMs (-1: forever) for more bytes; false on time-out or
// when a signal ends the wait. A terminal that is gone ends the run.
bool ReadMore(int timeoutMs) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&input, 1, timeoutMs);
  if (ready <= 0) return false;
  char chunk[256];
  ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
  if (n > 0) {
    line.pending.append(chunk, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  RunError(errorDeviceIo, atLineTerminalGone, terminalClosedSentence);
}

// The code page 437 character of the UTF-8 character at the start of
// `bytes` and its length in bytes; code -1 when the code page has none (the
// character is dropped, as a DOS keyboard could not type it), length 0 when
// the character is not complete yet. A byte that begins no character, or
// whose next bytes do not continue it (a Latin-1 letter), is dropped by
// itself: the keys after it are keys of their own.
int Cp437CodeAtStart(const std::string& bytes, size_t& length) {
  auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  unsigned lead = byte(0);
  length = 1;
  if (lead < 0x80) return static_cast<int>(lead);
  size_t wanted = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 1;
  if (wanted == 1) return -1;
  for (size_t at = 1; at < wanted && at < bytes.size(); ++at) {
    if ((byte(at) & 0xC0) != 0x80) return -1;
  }
  if (bytes.size() < wanted) {
    length = 0;
    return -1;
  }
  length = wanted;
  // An overlong form or a surrogate is no character: dropped whole.
  if (MultiByteCharLength(bytes, 0) != wanted) return -1;
  std::string character = bytes.substr(0, length);
  for (int code = 0x80; code < 256; ++code) {
    if (Cp437ToUtf8(Text(1, static_cast<char>(code))) == character) return code;
  }
  return -1;
}

Text KeyOfByte(int byte) {
  if (byte == line.backspaceByte) return keyBackspace;
  if (byte == 8 || byte == 127) return keyCtrlBackspace;
  if (byte == '\n') return keyEnter;
  if (byte == 0) return ExtendedKey(3);
  return Text(1, static_cast<char>(byte));
}

// An escape sequence at the start of the pending bytes: "Esc [ parameters
// final" or "Esc O x". Its length, or 0 when it is not complete yet.
size_t SequenceLength(const std::string& bytes) {
  if (bytes.size() < 3) return 0;
  if (bytes[1] == 'O') return 3;
  for (size_t i = 2; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return i + 1;
  }
  return 0;
}

Text KeyOfSequence(const std::string& bytes) {
  for (const Sequence& sequence : sequences) {
    if (bytes == sequence.bytes) return sequence.key;
  }
  return Text();
}

// The next key from the pending bytes, reading more when a key is cut off;
// empty when none is complete. An Esc that nothing follows within the delay
// is the Esc key; a sequence the table does not know is dropped whole.
Text TakePendingKey() {
  while (!line.pending.empty()) {
    if (line.pending[0] == '\x1b') {
      if (line.pending.size() == 1 && !ReadMore(escapeDelayMs)) {
        line.pending.clear();
        return keyEsc;
      }
      if (line.pending[1] != '[' && line.pending[1] != 'O') {
        line.pending.erase(0, 1);
        return keyEsc;
      }
      size_t length = SequenceLength(line.pending);
      while (length == 0 && ReadMore(escapeDelayMs)) length = SequenceLength(line.pending);
      if (length == 0) length = line.pending.size();
      Text key = KeyOfSequence(line.pending.substr(0, length));
      line.pending.erase(0, length);
      if (!key.empty()) return key;
      continue;
    }
    size_t length = 0;
    int code = Cp437CodeAtStart(line.pending, length);
    if (length == 0) {
      if (!ReadMore(escapeDelayMs)) line.pending.clear();
      continue;
    }
    line.pending.erase(0, length);
    if (code >= 0) return KeyOfByte(code);
  }
  return Text();
}

}  // namespace

bool StartLineTerminal() {
  if (line.started) return true;
  if (tcgetattr(STDIN_FILENO, &line.saved) != 0) return false;
  termios modes = line.saved;
  // Keys one at a time, unechoed; Enter arrives as 13. Ctrl-C stays the
  // interrupt (the run ends as on SIGINT); Ctrl-\ and Ctrl-Z are keys.
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) return false;
  int erase = line.saved.c_cc[VERASE];
  line.backspaceByte = erase == 8 || erase == 127 ? erase : 127;
  line.pending.clear();
  line.written.clear();
  line.shown.clear();
  line.settledScrolled = Screen().scrolledOff.size();
  line.liveOn = false;
  line.live.clear();
  line.started = true;
  return true;
}

void StopLineTerminal() {
  if (!line.started) return;
  line.started = false;
  int lastRow = screenRows;
  while (lastRow > 0 && ScreenRowText(lastRow).empty()) --lastRow;
  WriteRowsUpTo(lastRow);
  // A live line that no row replaced (an empty cursor row) is cleared.
  if (line.liveOn) Write(OverLive("") + "\r");
  line.liveOn = false;
  // Keys typed ahead but never read must not reach the shell.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &line.saved);
}

void LineTerminalDraw() {
  if (!line.started) return;
  WriteRowsUpTo(CursorRow() - 1);
  ShowLive(ScreenRowText(CursorRow()));
}

Text LineTerminalReadKey(int timeoutMs) {
  if (!line.started) return Text();
  LineTerminalDraw();
  int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMilliseconds() + timeoutMs;
  for (;;) {
    Text key = TakePendingKey();
    if (!key.empty()) return key;
    int waitMs = -1;
    if (deadline >= 0) {
      int64_t left = deadline - MonotonicMilliseconds();
      if (left <= 0) return Text();
      waitMs = static_cast<int>(left);
    }
    if (!ReadMore(waitMs)) return Text();
  }
}

void LineTerminalBell() {
  if (line.started) Write("\a");
}
