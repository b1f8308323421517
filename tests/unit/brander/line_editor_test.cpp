// The line field editor: every key of its table in both modes, the keys that
// end an edit, the cursor rules and the fields it refuses to edit.
#include <gtest/gtest.h>

#include "headless.h"
#include "keyboard.h"
#include "line_editor.h"
#include "program.h"
#include "run.h"
#include "screen.h"

namespace {

// Counted from zero, HELLO is 0-4, a blank is 5, WORLD is 6-10 and the closing blanks are 11-14.
// The word-move and word-delete cases rely on these indexes, so a changed text or length means
// recomputing their expected positions.
const Text hello = "HELLO WORLD    ";  // 15 columns

// Serves both as what an edit gave and as what a case expects. The key is the one that ended the
// edit, or keyEnter when typing into the last position ended it by itself.
struct EditOutcome {
  Text text;
  // Zero-based, and it may end outside the field: -1 after Left on the first character, the length
  // after typing on the last, and length + 1 after Right from there.
  int position;
  Text key;
};

// Edits `field` at row 10, column 33 (or as given) with the key script.
EditOutcome Edit(Text field, int position, const std::string& keys, int row = 10, int column = 33) {
  // The reset comes before the script is loaded, so that no screen or key state of an earlier case
  // reaches this one. The parameters are copies that EditLine changes in place and that go back as
  // the outcome.
  ResetProgramState();
  StartHeadless(keys, -1);
  // No case expects "?" as its ending key, so an edit that returned without setting the key would
  // fail the comparison.
  Text key = "?";
  EditLine(row, column, position, field, key);
  return {field, position, key};
}

struct EditCase {
  const char* name;
  Text field;
  int position;
  // Extended keys are two bytes, a NUL and a code, so such scripts give their length explicitly; a
  // plain literal would stop at the first NUL. The length must be corrected whenever a script is
  // edited.
  std::string keys;
  EditOutcome expected;
};

// googletest finds this overload by its name and prints the case name for a failing parameter,
// instead of dumping the bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditLineKeys : public testing::TestWithParam<EditCase> {};

TEST_P(EditLineKeys, GiveTextPositionAndEndingKey) {
  const EditCase& c = GetParam();
  EditOutcome got = Edit(c.field, c.position, c.keys);
  EXPECT_EQ(got.text, c.expected.text);
  EXPECT_EQ(got.position, c.expected.position);
  EXPECT_EQ(got.key, c.expected.key);
}

const Text esc = keyEsc;
const Text enter = keyEnter;

// Ctrl-Right from 0 in hello stops at 5, the blank after HELLO, then at 11, and from there steps
// one blank at a time to 12 and 13. Ctrl-T at 2 removes "LLO" and the blank, giving HEWORLD;
// Ctrl-Backspace at 9 removes indexes 5 to 8, giving HELLOLD. Insertion needs a blank in the last
// place to push out: "AB  " takes x and y to become "xyAB", then z is ignored and the position
// stays 2. End on a full field of five gives position 5, where a typed character ends the edit
// unstored.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditLineKeys,
    testing::Values(
        // Ending keys and overwrite typing.
        EditCase{"EnterEnds", "ABCDE", 2, "\r", {"ABCDE", 2, enter}},
        EditCase{"EscEnds", "ABCDE", 2, "\x1b", {"ABCDE", 2, esc}},
        EditCase{"TypeOverwrites", "ABCDE", 1, "xy\r", {"AxyDE", 3, enter}},
        EditCase{"TypingLastPositionEndsAsEnter", "ABCDE", 4, "Z", {"ABCDZ", 5, enter}},
        EditCase{"TypingFillsBlankField", "   ", 0, "XYZ", {"XYZ", 3, enter}},
        EditCase{"UpEndsUnchanged", "ABCDE", 3, Text("\0H", 2), {"ABCDE", 3, keyUp}},
        EditCase{"DownEndsUnchanged", "ABCDE", 3, Text("\0P", 2), {"ABCDE", 3, keyDown}},
        EditCase{"PgUpEnds", "ABCDE", 3, Text("\0I", 2), {"ABCDE", 3, keyPgUp}},
        EditCase{"F1Ends", "ABCDE", 3, Text("\0;", 2), {"ABCDE", 3, keyF1}},
        EditCase{"TabEnds", "ABCDE", 3, "\t", {"ABCDE", 3, keyTab}},
        EditCase{"CtrlAEnds", "ABCDE", 3, "\x01", {"ABCDE", 3, "\x01"}},
        EditCase{"HighAndLowCharactersIgnored", "ABCDE", 1, "\x1c\x1f\x80\xff\r", {"ABCDE", 1, enter}},
        // Moves.
        EditCase{"RightOnLastEndsPastField", "ABC", 2, Text("\0M", 2), {"ABC", 3, keyRight}},
        EditCase{"LeftOnFirstEndsBeforeField", "ABC", 0, Text("\0K", 2), {"ABC", -1, keyLeft}},
        EditCase{"RightThenType", "ABCDE", 0, Text("\0M\0Mz\r", 6), {"ABzDE", 3, enter}},
        EditCase{"HomeThenType", "ABCDE", 3, Text("\0Gz\r", 4), {"zBCDE", 1, enter}},
        EditCase{"EndGoesAfterLastNonBlank", "AB D   ", 0, Text("\0Oz\r", 4), {"AB Dz  ", 5, enter}},
        EditCase{"EndOnBlankFieldGoesHome", "     ", 3, Text("\0Oz\r", 4), {"z    ", 1, enter}},
        EditCase{"EndOnFullFieldThenKeyEndsUnstored", "ABCDE", 0, Text("\0Oz", 3), {"ABCDE", 5, "z"}},
        EditCase{"EndOnFullFieldThenRightEnds", "ABCDE", 0, Text("\0O\0M", 4), {"ABCDE", 6, keyRight}},
        EditCase{"EndOnFullFieldThenDelChangesNothing", "ABCDE", 0, Text("\0O\0S\r", 5), {"ABCDE", 5, enter}},
        // Past the field after End: the keys that end the edit there, and those that act.
        EditCase{"PastFieldInsEnds", "ABCDE", 0, Text("\0O\0R", 4), {"ABCDE", 5, keyIns}},
        EditCase{"PastFieldCtrlTEnds", "ABCDE", 0, Text("\0O\x14", 3), {"ABCDE", 5, keyCtrlT}},
        EditCase{"PastFieldCtrlRightEndsOneFurther", "ABCDE", 0, Text("\0O\0t", 4), {"ABCDE", 6, keyCtrlRight}},
        EditCase{"PastFieldHomeGoesBackIn", "ABCDE", 0, Text("\0O\0Gz\r", 6), {"zBCDE", 1, enter}},
        EditCase{"PastFieldLeftGoesOntoTheLast", "ABCDE", 0, Text("\0O\0Kz", 5), {"ABCDz", 5, enter}},
        EditCase{"PastFieldBackspaceDeletesTheLast", "ABCDE", 0, Text("\0O\b\r", 4), {"ABCD ", 4, enter}},
        EditCase{"PastFieldCtrlLeftGoesToTheBlankBefore", "ABC EF", 0, Text("\0O\0s\r", 5), {"ABC EF", 3, enter}},
        EditCase{"PastFieldCtrlBackspaceDeletesTheWord", "ABC EF", 0, Text("\0O\x7f\r", 4), {"ABC   ", 3, enter}},
        EditCase{"CtrlLeftFromRGoesToBlank", hello, 8, Text("\0s\r", 3), {hello, 5, enter}},
        EditCase{"CtrlLeftTwiceGoesHome", hello, 8, Text("\0s\0s\r", 5), {hello, 0, enter}},
        EditCase{"CtrlLeftAtStartStays", hello, 0, Text("\0s\r", 3), {hello, 0, enter}},
        EditCase{"CtrlRightToBlankAfterWord", hello, 0, Text("\0t\r", 3), {hello, 5, enter}},
        EditCase{"CtrlRightTwiceToBlankAfterSecondWord", hello, 0, Text("\0t\0t\r", 5), {hello, 11, enter}},
        EditCase{"CtrlRightOnBlanksStepsOne", hello, 0, Text("\0t\0t\0t\0t\r", 9), {hello, 13, enter}},
        EditCase{"CtrlRightWithoutBlankEndsPastField", "ABCDE", 1, Text("\0t", 2), {"ABCDE", 6, keyCtrlRight}},
        EditCase{"CtrlRightFromLastBlankEndsPastField", "AB ", 2, Text("\0t", 2), {"AB ", 4, keyCtrlRight}},
        // Deletions: the field keeps its length.
        EditCase{"BackspaceOnFirstEnds", "ABCDE", 0, "\b", {"ABCDE", 0, keyBackspace}},
        EditCase{"BackspacePullsRestLeft", "ABCDE", 2, "\b\r", {"ACDE ", 1, enter}},
        EditCase{"DelPullsRestLeft", "ABCDE", 1, Text("\0S\r", 3), {"ACDE ", 1, enter}},
        EditCase{"DelOnLastOnlyBlanks", "ABCDE", 4, Text("\0S\r", 3), {"ABCD ", 4, enter}},
        EditCase{"CtrlTDeletesWordAndBlank", hello, 0, "\x14\r", {"WORLD          ", 0, enter}},
        EditCase{"CtrlTInsideWord", hello, 2, "\x14\r", {"HEWORLD        ", 2, enter}},
        EditCase{"CtrlTOnLastEnds", "ABCDE", 4, "\x14", {"ABCDE", 4, keyCtrlT}},
        EditCase{"CtrlTWithoutBlankClearsRest", "ABCDE", 1, "\x14\r", {"A    ", 1, enter}},
        EditCase{"CtrlBackspaceAfterWordDeletesIt", hello, 11, "\x7f\r", {"HELLO          ", 5, enter}},
        EditCase{"CtrlBackspaceInsideWord", hello, 9, "\x7f\r", {"HELLOLD        ", 5, enter}},
        EditCase{"CtrlBackspaceAfterBlankTakesWordBefore", hello, 6, "\x7f\r", {"WORLD          ", 0, enter}},
        EditCase{"CtrlBackspaceOnFirstDoesNothing", hello, 0, "\x7f\r", {hello, 0, enter}},
        // Insert mode lasts for one call and pushes the last character out.
        EditCase{"InsertShiftsRight", "ABC  ", 1, Text("\0Rxy\r", 5), {"AxyBC", 3, enter}},
        EditCase{"InsertIntoFullFieldIgnored", "ABCDE", 1, Text("\0Rxy\r", 5), {"ABCDE", 1, enter}},
        EditCase{"InsertUntilFullThenIgnored", "AB  ", 0, Text("\0Rxyz\r", 6), {"xyAB", 2, enter}},
        EditCase{"InsOffAgainOverwrites", "ABC  ", 1, Text("\0R\0Rx\r", 6), {"AxC  ", 2, enter}},
        EditCase{"InsertAtLastPositionEndsAsEnter", "AB ", 2, Text("\0Rx", 3), {"ABx", 3, enter}},
        // Positions out of the field on entry are pulled in.
        EditCase{"PositionBeyondStartsOnLast", Text(45, '.'), 50, "Z", {Text(44, '.') + "Z", 45, enter}},
        EditCase{"NegativePositionStartsOnFirst", "ABC", -1, "Z\r", {"ZBC", 1, enter}}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Fields that do not fit are left alone: nothing is read, drawn or changed.
TEST(EditLineRefuses, FieldsThatDoNotFitOrAreEmpty) {
  struct Refusal {
    int column;
    Text field;
  };
  // A field of 45 from column 37 would end in column 81, one past the screen's 80; the second case
  // has a column that fits but no characters to edit.
  for (const Refusal& r : {Refusal{37, Blanks(45)}, Refusal{33, ""}}) {
    ResetProgramState();
    StartHeadless("", -1);  // any key read would end the run with error 57
    int row = 10, column = r.column, position = 0;
    // The old key value must survive, which is how a caller can tell a refusal from an edit that
    // ended.
    Text text = r.field, key = "old";
    EditLine(row, column, position, text, key);
    EXPECT_EQ(key, "old");
    EXPECT_EQ(text, r.field);
    EXPECT_EQ(ScreenRowText(10), "");
  }
}

TEST(EditLineScreen, FieldEndingInColumn80IsEditedToItsEnd) {
  // 36 + 45 = 81: the field still fits; End then puts the cursor past it.
  EditOutcome got = Edit(Text(45, 'A'), 0, Text("\0Oz", 3), 10, 36);
  // Columns 36 to 80 hold the 45 characters, so position 45 has no column of its own on the row.
  // The z typed there ends the edit and is handed back as the key, leaving the last A in place.
  EXPECT_EQ(got.position, 45);
  EXPECT_EQ(got.key, "z");
  EXPECT_EQ(ScreenRowText(10), Blanks(35) + Text(45, 'A'));
}

TEST(EditLineScreen, ZeroRowAndColumnMeanTheCursorsAndItComesBackHidden) {
  ResetProgramState();
  StartHeadless("hi\r", -1);
  MoveCursor(7, 10);
  int row = 0, column = 0, position = 0;
  Text text = Blanks(5), key;
  EditLine(row, column, position, text, key);
  // Row and column are passed by reference: the zeros are replaced by the cursor's place at the
  // call, so the caller learns where the field was.
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 10);
  EXPECT_EQ(ScreenRowText(7), Blanks(9) + "hi");
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_FALSE(Screen().cursorVisible);
}

TEST(EditLineScreen, RedrawsOverOldContentsAndReturnsCursorToCallPlace) {
  ResetProgramState();
  // Del on A gives "BCD ", then x overwrites the B, giving "xCD ".
  StartHeadless(Text("\0Sx\r", 4), -1);
  MoveCursor(3, 1);
  PrintText(Text(60, '#'));
  MoveCursor(20, 5);
  int row = 3, column = 11, position = 0;
  Text text = "ABCD", key;
  EditLine(row, column, position, text, key);
  EXPECT_EQ(text, "xCD ");
  // The field covers columns 11 to 14 only. Its last character is now a blank and must be drawn
  // too, or the old # would show through there.
  EXPECT_EQ(ScreenRowText(3), Text(10, '#') + "xCD " + Text(46, '#'));
  EXPECT_EQ(CursorRow(), 20);
  EXPECT_EQ(CursorColumn(), 5);
}

// The shape while the editor waits for a key shows the mode; the script ends
// during the wait, so the model is read at that moment.
struct ShapeCase {
  // Poked into the BIOS data area, where 40:61 holds the cursor's start line and 40:60 its end
  // line.
  int startByte;
  int endByte;
  std::string keys;
  // The start line expected during the wait for a key; the end line stays as poked in both modes.
  int startWhileWaiting;
};

TEST(EditLineCursor, ShapeFollowsModeAndReturnsToNormal) {
  // In overwrite mode the start line stays 6. Insert mode makes it 4 from a start of 6 or 0x16,
  // but leaves a start of 1 alone. Pressing Ins twice returns to overwrite mode and so to 6.
  for (const ShapeCase& c :
       {ShapeCase{6, 7, "", 6}, ShapeCase{6, 7, Text("\0R", 2), 4}, ShapeCase{6, 7, Text("\0R\0R", 4), 6},
        ShapeCase{1, 7, Text("\0R", 2), 1}, ShapeCase{0x16, 7, Text("\0R", 2), 4}}) {
    ResetProgramState();
    PokeByte(0x40, 0x61, static_cast<uint8_t>(c.startByte));
    PokeByte(0x40, 0x60, static_cast<uint8_t>(c.endByte));
    StartHeadless(c.keys, -1);
    int row = 5, column = 1, position = 0;
    Text text = "ABC", key;
    try {
      // None of these scripts holds a key that ends the edit, so running out of keys raises error
      // 57 from inside the wait. The exception leaves the screen model as it stood then, which the
      // checks below depend on.
      EditLine(row, column, position, text, key);
      ADD_FAILURE() << "the edit should wait for one more key";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber, 57);
    }
    SCOPED_TRACE(c.keys.size());
    EXPECT_EQ(Screen().cursorStart, c.startWhileWaiting);
    EXPECT_EQ(Screen().cursorEnd, c.endByte);
    EXPECT_TRUE(Screen().cursorVisible);
    EXPECT_EQ(CursorColumn(), 1);
  }
  // After an edit that ends in insert mode the normal shape is back.
  ResetProgramState();
  // Ins would have moved the start line to 4, as in the cases above; here Enter ends the edit
  // normally, so 6 shows that the shape was restored.
  PokeByte(0x40, 0x61, 6);
  PokeByte(0x40, 0x60, 7);
  StartHeadless(Text("\0R\r", 3), -1);
  int row = 5, column = 1, position = 0;
  Text text = "ABC", key;
  EditLine(row, column, position, text, key);
  EXPECT_EQ(Screen().cursorStart, 6);
}

TEST(EditSecretLine, ShowsOneMaskPerTypedCharacterAndNeverTheText) {
  ResetProgramState();
  // Typing from position 1 gives " ab c" with the cursor at 5. Left twice goes to 3, where d
  // overwrites the typed blank, and Del at 4 then removes the c, leaving " abd".
  StartHeadless(Text("ab c\0K\0Kd\0S\r", 12), -1);
  MoveCursor(12, 1);
  PrintText("Password:");
  int row = 0, column = 0, position = 1;
  Text text = Blanks(12), key;
  EditSecretLine(row, column, position, text, key);
  EXPECT_EQ(key, enter);
  EXPECT_EQ(text, " abd        ");
  // The field begins in column 10, straight after the prompt. Its first position was never typed
  // into and shows a blank, and the three remaining characters show as masks.
  EXPECT_EQ(ScreenRowText(12), "Password: ***");
  // The prompt itself does not contain "ab", so a match could only come from the secret.
  EXPECT_EQ(ScreenTranscript().find("ab"), std::string::npos);
}

// InsertText puts the new text after the given number of characters, so 0 means in front and the
// length means at the end. DeleteChar counts the first character as 1, unlike the editor's
// zero-based cursor position, and a position past the end changes nothing.
TEST(InsertTextAndDeleteChar, WorkOnOneBasedPositions) {
  EXPECT_EQ(InsertText("ABC", "x", 0), "xABC");
  EXPECT_EQ(InsertText("ABC", "x", 2), "ABxC");
  EXPECT_EQ(InsertText("ABC", "x", 3), "ABCx");
  EXPECT_EQ(DeleteChar("ABC", 1), "BC");
  EXPECT_EQ(DeleteChar("ABC", 3), "AB");
  EXPECT_EQ(DeleteChar("ABC", 4), "ABC");
}

}  // namespace
