// The line back end's keyboard on a pseudo-terminal: the bytes a terminal
// sends become DOS keys, a UTF-8 character as its code-page-437 letter.
// A byte that only looks like the start of a character of several bytes (a
// Latin-1 letter from a terminal set to Latin-1, a stray continuation byte)
// is dropped by itself, and the keys after it arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "line_terminal.h"
#include "program.h"

namespace {

// Standard input and output on a fresh pseudo-terminal for the scope.
class OnPseudoTerminal {
 public:
  OnPseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int follower = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (follower < 0) return;
    savedIn_ = dup(STDIN_FILENO);
    savedOut_ = dup(STDOUT_FILENO);
    dup2(follower, STDIN_FILENO);
    dup2(follower, STDOUT_FILENO);
    close(follower);
  }
  ~OnPseudoTerminal() {
    if (savedIn_ >= 0) dup2(savedIn_, STDIN_FILENO), close(savedIn_);
    if (savedOut_ >= 0) dup2(savedOut_, STDOUT_FILENO), close(savedOut_);
    if (master_ >= 0) close(master_);
  }
  bool ready() const { return savedIn_ >= 0; }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

 private:
  int master_ = -1;
  int savedIn_ = -1;
  int savedOut_ = -1;
};

// Every key the bytes give, until none comes for a while.
std::vector<Text> KeysOf(const std::string& bytes) {
  OnPseudoTerminal terminal;
  if (!terminal.ready()) return {"no pseudo-terminal"};
  ResetProgramState();
  EXPECT_TRUE(StartLineTerminal());
  terminal.Type(bytes);
  std::vector<Text> keys;
  for (Text key = LineTerminalReadKey(150); !key.empty(); key = LineTerminalReadKey(150)) keys.push_back(key);
  StopLineTerminal();
  return keys;
}

TEST(LineTerminalKeys, CharactersOfSeveralBytesAreCheckedByteByByte) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Text> keys;
  } cases[] = {
      {"UTF-8 e acute", "\xC3\xA9z", {"\x82", "z"}},
      {"Latin-1 e acute before keys",
       "\xE9"
       "ab",
       {"a", "b"}},
      {"Latin-1 e acute before a UTF-8 one", "\xE9\xC3\xA9", {"\x82"}},
      {"a lead of two bytes before a plain key", "\xC3x", {"x"}},
      {"three-byte lead cut off by a key", "\xE2\x82q", {"q"}},
      {"a continuation byte alone",
       "\x80"
       "a",
       {"a"}},
      {"a character the code page lacks", "\xF0\x9F\x98\x80z", {"z"}},
      {"an overlong form", "\xC1\x81y", {"y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.what;
}

}  // namespace
