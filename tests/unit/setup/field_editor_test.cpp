// EditField driven by key scripts: what it returns, what the field shows
// while editing and after the entry, and the cursor and keyboard bytes.
#include "field_editor.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "in_process_run.h"
#include "keyboard.h"
#include "screen.h"

namespace {

// Both numbers count from 1, as MoveCursor and the cursor checks use them; FieldCells takes 1 off
// each to index the cell array. The widest case below is 40, so its field covers columns 40 to 79
// of one row.
constexpr int fieldRow = 5;
constexpr int fieldColumn = 40;
// The expected cells in screensWhileEditing spell this byte out again as '\xB1', so a change here
// has to be made there too.
const Text fill = "\xB1";

// What the run function below edits; set by each test before the run.
struct FieldSetup {
  // The order of the members matters: tests write {text, width} and leave the other three at these
  // defaults. The cursor start of 6 is also the value that the finished entries expect to find
  // again afterwards.
  Text defaultText;
  int width = 0;
  Text fillText = fill;
  int cursorStartByte = 6;
  uint8_t keyboardFlags = 0;
};
// RunInProcess is handed a plain function without arguments, so the setup goes in and the entry
// comes out through these two globals.
FieldSetup setup;
FieldEntry entry;

// Segment 0x40, offset 0x61 is the BIOS byte for the cursor's top line, and 0:0x417 holds the
// keyboard flags. Both must be in place before EditField starts. EditField gets no position of its
// own, so the cursor has to stand on the field's first cell by then.
void EditConfiguredField() {
  PokeByte(0x40, 0x61, static_cast<uint8_t>(setup.cursorStartByte));
  PokeByte(0, 0x417, setup.keyboardFlags);
  MoveCursor(fieldRow, fieldColumn);
  entry = EditField(setup.defaultText, setup.width, setup.fillText);
}

// The entry is cleared first because a run that stops inside EditField never assigns it; otherwise
// the answer of the previous run would still be there.
RunResult RunField(const FieldSetup& field, const std::string& keys) {
  setup = field;
  entry = FieldEntry{};
  return RunInProcess(EditConfiguredField, "", keys);
}

// The cells of the field's row from the field's first column on.
Text FieldCells(int width) {
  // Copies width neighbouring cells out of a single row, so fieldColumn - 1 + width must not pass
  // the row's end.
  const ScreenModel& screen = Screen();
  return Text(reinterpret_cast<const char*>(&screen.cells[fieldRow - 1][fieldColumn - 1]), width);
}

// Each list element converts to Text, so named key constants and typed literals can be mixed, as
// in {keyHome, "AB\r"}.
std::string Keys(std::initializer_list<Text> keys) {
  std::string script;
  for (const Text& key : keys) script += key;
  return script;
}

// The keys must include one that ends the entry, or the run stops with 57 at the next key wait.
// The text may not be longer than the width: the test pads with width minus text size, which is
// unsigned and would wrap to a huge count.
struct EntryCase {
  const char* what;
  Text defaultText;
  int width;
  std::string keys;
  Text text;
  Text endKey;
};

// GoogleTest finds this overload by the parameter's namespace and prints the words in place of the
// struct's raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class FinishedEntry : public testing::TestWithParam<EntryCase> {};

// An untouched field and one being edited treat keys differently. Untouched, "N" replaces GIFLOG
// as a whole, and Esc, Up and Down accept it. Home, Left or Backspace starts editing with the text
// kept, so Home then "AB" overwrites two characters and gives ABFLOG; from then on only Enter ends
// the entry.
const EntryCase finishedEntries[] = {
    {"Enter accepts the default", "GIFLOG", 40, "\r", "GIFLOG", keyEnter},
    {"Esc accepts the default", "GIFLOG", 40, "\x1b", "GIFLOG", keyEsc},
    {"Up accepts the default", "GIFLOG", 40, Keys({keyUp}), "GIFLOG", keyUp},
    {"Down accepts the default", "GIFLOG", 40, Keys({keyDown}), "GIFLOG", keyDown},
    {"Enter on an empty default", "", 1, "\r", "", keyEnter},
    {"Esc on an empty default", "", 1, "\x1b", "", keyEsc},
    {"typing replaces the default", "GIFLOG", 40, "N\r", "N", keyEnter},
    {"Home then typing overwrites from the start", "GIFLOG", 40, Keys({keyHome, "AB\r"}), "ABFLOG", keyEnter},
    {"Home, End then typing appends", "GIFLOG", 40, Keys({keyHome, keyEnd, "X\r"}), "GIFLOGX", keyEnter},
    {"End on the untouched field is ignored", "GIFLOG", 40, Keys({keyEnd, "X\r"}), "X", keyEnter},
    {"Ins on the untouched field is ignored", "AB", 5, Keys({keyIns, keyHome, "X\r"}), "XB", keyEnter},
    {"Home, Ins then typing inserts", "GIFLOG", 40, Keys({keyHome, keyIns, "AB\r"}), "ABGIFLOG", keyEnter},
    {"Ins twice is overwrite again", "AB", 5, Keys({keyHome, keyIns, keyIns, "X\r"}), "XB", keyEnter},
    {"a full field takes no key in overwrite", "Y", 1, Keys({keyHome, "N\r"}), "Y", keyEnter},
    {"a full field takes no key in insert", "ABC", 3, Keys({keyHome, keyIns, "X\r"}), "ABC", keyEnter},
    {"typing stops at the width", "", 3, "ABCD\r", "ABC", keyEnter},
    {"Backspace then typing in a full field", "Y", 1, "\bN\r", "N", keyEnter},
    {"Backspace first removes the default's last character", "GIFLOG", 40, "\b\r", "GIFLO", keyEnter},
    {"Backspace on an empty default starts editing", "", 1, Keys({"\b\x1b", keyUp, keyDown, "Y\r"}), "Y", keyEnter},
    {"Left on an empty default is ignored", "", 1, Keys({keyLeft, "\x1b"}), "", keyEsc},
    {"Left first stands on the default's last character", "GIFLOG", 40, Keys({keyLeft, "X\r"}), "GIFLOX", keyEnter},
    {"Right moves over one character", "ABC", 5, Keys({keyHome, keyRight, "X\r"}), "AXC", keyEnter},
    {"Right at the end stays there", "AB", 5, Keys({keyHome, keyEnd, keyRight, "X\r"}), "ABX", keyEnter},
    {"Left at the start stays there", "AB", 5, Keys({keyHome, keyLeft, "X\r"}), "XB", keyEnter},
    {"Backspace at the start does nothing", "AB", 5, Keys({keyHome, "\bX\r"}), "XB", keyEnter},
    {"Backspace inside the text", "ABCD", 5, Keys({keyHome, keyRight, keyRight, "\bX\r"}), "AXD", keyEnter},
    {"Del removes the character under the cursor", "GIFLOG", 40, Keys({keyHome, keyDel, keyDel, "\r"}), "FLOG",
     keyEnter},
    {"Del then typing overwrites the next one", "ABCD", 5, Keys({keyHome, keyRight, keyDel, "X\r"}), "AXD", keyEnter},
    {"Del at the end does nothing", "GIFLOG", 40, Keys({keyHome, keyEnd, keyDel, "\r"}), "GIFLOG", keyEnter},
    {"insert in the middle", "ABCD", 6, Keys({keyHome, keyRight, keyIns, "X\r"}), "AXBCD", keyEnter},
    {"other keys leave the untouched field", "AB", 5,
     Keys({keyTab, keyF1, keyPgUp, keyCtrlT, "\x7f\xc8", keyDel, keyRight, "\r"}), "AB", keyEnter},
    {"while editing only Enter ends", "AB", 5,
     Keys({keyHome, keyTab, keyPgDn, "\x7f\xc8\x1b", keyUp, keyDown, keyEnd, "C\r"}), "ABC", keyEnter},
    {"lower case stays as typed", "", 5, "abc\r", "abc", keyEnter},
};

INSTANTIATE_TEST_SUITE_P(Keys, FinishedEntry, testing::ValuesIn(finishedEntries));

TEST_P(FinishedEntry, ReturnsTheAnswerAndLeavesItOnTheScreen) {
  const EntryCase& c = GetParam();
  RunResult run = RunField({c.defaultText, c.width}, c.keys);
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(entry.text, c.text);
  EXPECT_EQ(entry.endKey, c.endKey);
  // The answer and blanks: no fill character is left over.
  EXPECT_EQ(FieldCells(c.width), c.text + Text(c.width - c.text.size(), ' '));
  const ScreenModel& screen = Screen();
  // The cursor is left at the start of the row below, row 6 column 1, hidden and back in its 6 to
  // 7 shape.
  EXPECT_EQ(screen.row, fieldRow + 1);
  EXPECT_EQ(screen.column, 1);
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_EQ(screen.cursorStart, 6);
  EXPECT_EQ(screen.cursorEnd, 7);
}

// The key script ends in the middle of the entry, so the run stops at the
// next key wait and the screen shows the field as the operator would see it.
struct ScreenCase {
  // Here cells is the whole field, text and fill together, so it must be exactly width characters
  // long.
  const char* what;
  Text defaultText;
  int width;
  std::string keys;
  Text cells;
  int cursorStart;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.what; }

class FieldWhileEditing : public testing::TestWithParam<ScreenCase> {};

// GIFLOG in a field of 10 leaves 4 fill cells, and each deleted character adds one. Insert mode
// moves the cursor's top from 6 to 4.
const ScreenCase screensWhileEditing[] = {
    {"the default on the band", "GIFLOG", 10, "", "GIFLOG" + Text(4, '\xB1'), 6},
    {"an empty default shows the band", "", 5, "", Text(5, '\xB1'), 6},
    {"the first character clears the default", "GIFLOG", 10, "N", "N" + Text(9, '\xB1'), 6},
    {"Backspace frees a cell", "GIFLOG", 10, "\b", "GIFLO" + Text(5, '\xB1'), 6},
    {"Del frees a cell", "GIFLOG", 10, Keys({keyHome, keyDel}), "IFLOG" + Text(5, '\xB1'), 6},
    {"cursor movement changes no cell", "GIFLOG", 10, Keys({keyHome, keyRight, keyEnd, keyLeft}),
     "GIFLOG" + Text(4, '\xB1'), 6},
    {"insert mode raises the cursor's top", "GIFLOG", 10, Keys({keyHome, keyIns}), "GIFLOG" + Text(4, '\xB1'), 4},
    {"Ins again restores it", "GIFLOG", 10, Keys({keyHome, keyIns, keyIns}), "GIFLOG" + Text(4, '\xB1'), 6},
};

INSTANTIATE_TEST_SUITE_P(Keys, FieldWhileEditing, testing::ValuesIn(screensWhileEditing));

TEST_P(FieldWhileEditing, ShowsTheTextOnTheBand) {
  const ScreenCase& c = GetParam();
  RunResult run = RunField({c.defaultText, c.width}, c.keys);
  // 57 is the expected end here, not a failure: it shows that the script was used up and EditField
  // was still asking for keys.
  ASSERT_EQ(run.exitCode, 57) << "the run should stop waiting for a key";
  EXPECT_EQ(FieldCells(c.width), c.cells);
  EXPECT_TRUE(Screen().cursorVisible);
  EXPECT_EQ(Screen().cursorStart, c.cursorStart);
  EXPECT_EQ(Screen().cursorEnd, 7);
}

TEST(EditField, DefaultWiderThanTheFieldReturnsEmptyWithoutDrawingOrReading) {
  // No keys at all: reading one would stop the run with error 57.
  RunResult run = RunField({"GIFLOG", 3}, "");
  // An empty entry alone would prove little, since RunField clears it beforehand. Exit code 0
  // shows that EditField came back without asking for a key.
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(entry.text, "");
  EXPECT_EQ(entry.endKey, "");
  EXPECT_EQ(ScreenRowText(fieldRow), "");
  // The cursor still stands where EditConfiguredField put it, so nothing was printed and no line
  // was ended.
  EXPECT_EQ(Screen().row, fieldRow);
  EXPECT_EQ(Screen().column, fieldColumn);
}

TEST(EditField, FillCharacterIsTheFirstOfTheFillTextOrABlank) {
  FieldSetup field{"", 3};
  field.fillText = "*xyz";
  RunField(field, "");
  EXPECT_EQ(FieldCells(3), "***");

  // Three blanks would look just like a field that was never drawn, so a Q is typed to have
  // something to see.
  field.fillText = "";
  RunField(field, "Q");
  EXPECT_EQ(FieldCells(3), "Q  ");
}

TEST(EditField, StartsInOverwriteAndClearsTheInsertFlag) {
  FieldSetup field{"AB", 5};
  field.keyboardFlags = 0x81;  // Insert left on, plus another flag that must survive
  RunResult run = RunField(field, Keys({keyHome, "X\r"}));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  // Overwriting turns AB into XB; had the old Insert flag counted, the result would be XAB.
  EXPECT_EQ(entry.text, "XB");
  // 0x81 without the Insert bit 0x80 leaves 0x01, so the other flag is kept.
  EXPECT_EQ(PeekByte(0, 0x417), 0x01);
}

TEST(EditField, LeavingInInsertModeRestoresTheCursorShape) {
  RunResult run = RunField({"AB", 5}, Keys({keyHome, keyIns, "X\r"}));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(entry.text, "XAB");
  EXPECT_EQ(Screen().cursorStart, 6);
  EXPECT_EQ(Screen().cursorEnd, 7);
  // The BIOS byte is checked as well as the screen, since the next field would take its cursor
  // shape from it.
  EXPECT_EQ(PeekByte(0x40, 0x61), 6);
  EXPECT_EQ(PeekByte(0, 0x417) & 0x80, 0);
}

TEST(EditField, InsertModeKeepsALowCursorTopAsItIs) {
  FieldSetup field{"AB", 5};
  field.cursorStartByte = 1;  // two lines up would be above the cell
  // The script has no ending key, so the screen is seen while insert mode is still on.
  RunField(field, Keys({keyHome, keyIns}));
  EXPECT_EQ(Screen().cursorStart, 1);
  EXPECT_EQ(Screen().cursorEnd, 7);
}

TEST(EditField, OnlyTheLowBitsOfTheStartByteAreTheCursorTop) {
  FieldSetup field{"AB", 5};
  // 0x26 is 0x20 plus 6, and the 6 alone is the cursor's top line.
  field.cursorStartByte = 0x26;  // bit 5 set: the cursor-off bit of the BIOS byte
  RunResult run = RunField(field, "\r");
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(Screen().cursorStart, 6);
}

}  // namespace
