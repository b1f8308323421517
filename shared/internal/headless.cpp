// The headless back end: keys come from a raw DOS key stream (a script,
// then whatever can be read from a file descriptor, usually standard input).
// A byte 0 and the byte after it are one extended key; every other byte is
// one character key. A line feed, or a carriage return followed by a line
// feed, is one Enter, so that "echo y | program" answers a prompt. A carriage
// return is Enter the moment it arrives (a script that writes "y\r" and
// keeps the pipe open is answered at once); a line feed right after it is
// dropped when it comes.
#include "headless.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console.h"
#include "dos_errors.h"
#include "failure_sentences.h"
#include "program.h"

namespace {

constexpr int signalPollMs = 100;

// Where the key stream fails: its own numbers after "pgm-ctr:".
constexpr int atKeysRanOut = 230;
constexpr int atExtendedKeyCut = 231;

std::string keyBytes;
size_t nextByte = 0;
int inputFd = -1;
bool inputEnded = true;
// The last key was a carriage return: a line feed next is its other half.
bool lineFeedPairs = false;

// Waits until the input descriptor has something to read. The wait is cut
// into short polls with a signal check between them, so that a signal that
// arrives just before the wait still ends the run promptly.
void WaitForInput() {
  for (;;) {
    pollfd ready{inputFd, POLLIN, 0};
    if (poll(&ready, 1, signalPollMs) > 0) return;
    CheckSignals();
  }
}

// Reads one more chunk from the input descriptor; false at its end.
bool ReadMore() {
  if (inputEnded || inputFd < 0) return false;
  char chunk[4096];
  for (;;) {
    WaitForInput();
    ssize_t n = read(inputFd, chunk, sizeof chunk);
    if (n > 0) {
      if (nextByte > 0) {
        keyBytes.erase(0, nextByte);
        nextByte = 0;
      }
      keyBytes.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A signal that came with the end (a hang-up closes the input as it
    // signals) ends the run as the signal, not as input that ran out.
    CheckSignals();
    // End of input, or input that cannot be read: no more keys either way.
    inputEnded = true;
    return false;
  }
}

// True when a byte is there, reading from the descriptor if needed.
bool ByteAvailable() {
  while (nextByte >= keyBytes.size()) {
    if (!ReadMore()) return false;
  }
  return true;
}

// True when a key is there: the line feed that completes a CR LF is no key.
bool KeyAvailable() {
  for (;;) {
    if (!ByteAvailable()) return false;
    if (!lineFeedPairs) return true;
    lineFeedPairs = false;
    if (keyBytes[nextByte] != '\n') return true;
    ++nextByte;
  }
}

unsigned char TakeByte() { return static_cast<unsigned char>(keyBytes[nextByte++]); }

}  // namespace

void StartHeadless(const std::string& keyScript, int fd) {
  SetConsoleMode(ConsoleMode::Headless);
  keyBytes = keyScript;
  nextByte = 0;
  inputFd = fd;
  inputEnded = fd < 0;
  lineFeedPairs = false;
}

bool HeadlessKeyWaiting() {
  if (!KeyAvailable()) RunError(errorDeviceIo, atKeysRanOut, keysRanOutSentence);
  return true;
}

Text HeadlessTakeKey() {
  HeadlessKeyWaiting();
  unsigned char c = TakeByte();
  if (c == 0) {
    // An extended key cut off by the end of input is not a key.
    if (!ByteAvailable()) RunError(errorDeviceIo, atExtendedKeyCut, keysRanOutSentence);
    return Text(1, '\0') + static_cast<char>(TakeByte());
  }
  if (c == '\n') return "\r";
  lineFeedPairs = c == '\r';
  return Text(1, static_cast<char>(c));
}
