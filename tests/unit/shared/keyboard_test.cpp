// Keys from the headless key stream, line input and its first field.
#include "keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "harness.h"
#include "headless.h"
#include "program.h"
#include "screen.h"

namespace {

// Every key of the stream until its end.
std::vector<Text> KeysOf(const std::string& stream) {
  StartHeadless(stream, -1);
  std::vector<Text> keys;
  try {
    for (;;) keys.push_back(ReadKey());
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, 57);
  }
  return keys;
}

struct StreamCase {
  std::string stream;
  std::vector<Text> keys;
};

TEST(HeadlessKeys, DecodesTheRawDosKeyStream) {
  using namespace std::string_literals;
  const StreamCase cases[] = {
      {"a", {"a"}},
      {"\0H"s, {keyUp}},
      {"\0K\0s\0t"s, {keyLeft, keyCtrlLeft, keyCtrlRight}},
      {"\x1b\x08\x7f\t"s, {keyEsc, keyBackspace, keyCtrlBackspace, keyTab}},
      {"\r", {keyEnter}},
      {"\n", {keyEnter}},
      {"\r\n", {keyEnter}},
      {"y\r\nn\n", {"y", keyEnter, "n", keyEnter}},
      {"\r\r\n", {keyEnter, keyEnter}},
      {"\n\r", {keyEnter, keyEnter}},
      {"\0\r"s, {ExtendedKey(13)}},  // the byte after a 0 is a scan code, never an Enter
      {"\0\0"s, {ExtendedKey(0)}},
      {"\x1b[A", {keyEsc, "[", "A"}},  // no escape sequences are decoded
      {"\xfe\x81", {"\xfe", "\x81"}},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(KeysOf(c.stream), c.keys) << testing::PrintToString(c.stream);
}

TEST(HeadlessKeys, EndOfInputAtAKeyWaitIsError57) {
  StartHeadless("", -1);
  EXPECT_EQ(ErrorOf([] { ReadKey(); }), 57);
  EXPECT_EQ(ErrorOf([] { KeyWaiting(); }), 57);
  EXPECT_EQ(ErrorOf([] { TakeKey(); }), 57);
  StartHeadless(std::string("\0", 1), -1);  // an extended key cut off
  EXPECT_EQ(ErrorOf([] { ReadKey(); }), 57);
}

TEST(HeadlessKeys, KeyWaitingTakesNothing) {
  StartHeadless("ab", -1);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(TakeKey(), "a");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(TakeKey(), "b");
}

TEST(HeadlessKeys, ReadsTheScriptFirstThenTheDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A Enter split across the script and the descriptor is still one key.
  std::string piped = std::string("\n\0P", 3) + "z";
  ASSERT_EQ(write(fds[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
  close(fds[1]);
  StartHeadless("q\r", fds[0]);
  EXPECT_EQ(ReadKey(), "q");
  EXPECT_EQ(ReadKey(), keyEnter);
  EXPECT_EQ(ReadKey(), keyDown);
  EXPECT_EQ(ReadKey(), "z");
  EXPECT_EQ(ErrorOf([] { ReadKey(); }), 57);
  close(fds[0]);
}

// A script that writes "y\r" and keeps its end of the pipe open gets its
// Enter at once; the line feed that may follow is dropped when it comes.
TEST(HeadlessKeys, ACarriageReturnIsEnterWithoutWaitingForTheNextByte) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y\r", 2), 2);
  StartHeadless("", fds[0]);
  // Should the key wait for the pipe, the alarm ends the test process.
  alarm(5);
  EXPECT_EQ(ReadKey(), "y");
  EXPECT_EQ(ReadKey(), keyEnter);
  alarm(0);
  ASSERT_EQ(write(fds[1], "\nn", 2), 2);
  close(fds[1]);
  EXPECT_EQ(ReadKey(), "n");
  EXPECT_EQ(ErrorOf([] { ReadKey(); }), 57);
  close(fds[0]);
}

class InputLineTest : public testing::Test {
 protected:
  void SetUp() override { ResetScreen(); }

  static Text Input(const std::string& keys, const Text& prompt = "Name", bool questionMark = true) {
    StartHeadless(keys, -1);
    return InputLine(prompt, questionMark);
  }
};

TEST_F(InputLineTest, EditsOneLine) {
  using namespace std::string_literals;
  // clang-format off
  const std::pair<std::string, Text> cases[] = {
      {"abc\r", "abc"},
      {"\r", ""},
      {"ab\bc\r", "ac"},
      {"ab\0Kc\r"s, "ac"},          // Left deletes like Backspace
      {"\b\bx\r", "x"},             // nothing to delete
      {"abc\x1b" "d\r", "d"},       // Esc deletes the whole line
      {"a\0Hb\0Sc\r"s, "abc"},      // other extended keys are ignored
      {"a\tb\x01\x7f" "c\r", "abc"},  // and so are control keys
      {"y, more\n", "y, more"},
  };
  // clang-format on
  for (const auto& [keys, line] : cases) {
    ResetScreen();
    EXPECT_EQ(Input(keys), line) << testing::PrintToString(keys);
    EXPECT_EQ(ScreenRowText(1), TrimRight("Name? " + line)) << testing::PrintToString(keys);
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorColumn(), 1);
  }
}

TEST_F(InputLineTest, PromptWithoutQuestionMark) {
  EXPECT_EQ(Input("ok\r", "Answer: ", false), "ok");
  EXPECT_EQ(ScreenRowText(1), "Answer: ok");
}

TEST_F(InputLineTest, AFullBufferIgnoresFurtherCharacters) {
  Text typed = Input(std::string(300, 'k') + "\b!\r", "", false);
  EXPECT_EQ(typed, std::string(254, 'k') + "!");
  EXPECT_EQ(ScreenRowText(1) + ScreenRowText(2) + ScreenRowText(3) + ScreenRowText(4), typed);
}

TEST_F(InputLineTest, DeletingWalksBackAcrossTheRowEnd) {
  Text prompt(78, '-');
  EXPECT_EQ(Input("abcd\b\b\b\r", prompt, false), "a");
  EXPECT_EQ(ScreenRowText(1), prompt + "a");
  EXPECT_EQ(ScreenRowText(2), "");
  EXPECT_EQ(CursorRow(), 2);

  ResetScreen();
  EXPECT_EQ(Input("abcd\x1bxy\r", prompt, false), "xy");
  EXPECT_EQ(ScreenRowText(1), prompt + "xy");
  EXPECT_EQ(ScreenRowText(2), "");
  EXPECT_EQ(CursorRow(), 3);  // "xy" ended pending in column 80; the line end moves two rows
}

TEST_F(InputLineTest, EndOfInputBeforeEnterIsError57) {
  EXPECT_EQ(ErrorOf([] { Input("half"); }), 57);
}

TEST(FirstInputField, TakesTheQuotedTextOrTheTextBeforeTheComma) {
  // clang-format off
  const std::pair<Text, Text> cases[] = {
      {"  y,more", "y"},
      {"y ", "y "},
      {"\"a, b\",c", "a, b"},
      {"\t\n \"quoted", "quoted"},
      {"\"\"", ""},
      {"", ""},
      {"   ", ""},
      {",x", ""},
      {"no comma", "no comma"},
      {"a\"b\",c", "a\"b\""},
  };
  // clang-format on
  for (const auto& [line, field] : cases) EXPECT_EQ(FirstInputField(line), field) << line;
}

}  // namespace
