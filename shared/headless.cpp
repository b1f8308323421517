// The headless back end: keys come from a raw DOS key stream (a script,
// then whatever can be read from a file descriptor, usually standard input).
// A byte 0 and the byte after it are one extended key; every other byte is
// one character key. A line feed, or a carriage return followed by a line
// feed, is one Enter, so that "echo y | program" answers a prompt.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console.h"
#include "program.h"

namespace {

constexpr int signalPollMs = 100;

std::string keyBytes;
size_t nextByte = 0;
int inputFd = -1;
bool inputEnded = true;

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

unsigned char TakeByte() { return static_cast<unsigned char>(keyBytes[nextByte++]); }

}  // namespace

void StartHeadless(const std::string& keyScript, int fd) {
  SetConsoleMode(ConsoleMode::Headless);
  keyBytes = keyScript;
  nextByte = 0;
  inputFd = fd;
  inputEnded = fd < 0;
}

bool HeadlessKeyWaiting() {
  if (!ByteAvailable()) RunError(57);
  return true;
}

Text HeadlessTakeKey() {
  HeadlessKeyWaiting();
  unsigned char c = TakeByte();
  if (c == 0) {
    // An extended key cut off by the end of input is not a key.
    if (!ByteAvailable()) RunError(57);
    return Text(1, '\0') + static_cast<char>(TakeByte());
  }
  if (c == '\n') return "\r";
  if (c == '\r' && ByteAvailable() && keyBytes[nextByte] == '\n') ++nextByte;
  return Text(1, static_cast<char>(c));
}
