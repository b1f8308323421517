// The screen model: wrap rule, scrolling, tabs, cursor, shape, low-memory
// bytes and the transcript.
#include "screen.h"

#include <gtest/gtest.h>

#include <functional>

#include "harness.h"
#include "program.h"

namespace {

// The screen is one shared state, so each test starts by resetting it. ExpectCursor checks the
// pending flag with the position, because column 80 alone does not tell a cell just filled from a
// cursor just moved there.
class ScreenTest : public testing::Test {
 protected:
  void SetUp() override { ResetScreen(); }

  static void ExpectCursor(int row, int column, bool pending) {
    EXPECT_EQ(CursorRow(), row);
    EXPECT_EQ(CursorColumn(), column);
    EXPECT_EQ(Screen().pendingWrap, pending);
  }
};

TEST_F(ScreenTest, StartsBlankWithTheNormalCursor) {
  // Text, cursor visibility, shape and a low-memory byte are all changed first, so that the checks
  // prove a reset and not a lucky start.
  PrintText("dirt");
  ShowCursor(false);
  SetCursorShape(0, 12);
  PokeByte(0, 0x417, 0x80);
  ResetScreen();
  ExpectCursor(1, 1, false);
  EXPECT_TRUE(Screen().cursorVisible);
  EXPECT_EQ(Screen().cursorStart, 6);
  EXPECT_EQ(Screen().cursorEnd, 7);
  // The end line is at offset 0x60 and the start line at 0x61, the reverse of SetCursorShape's
  // argument order.
  EXPECT_EQ(PeekByte(0x40, 0x60), 7);
  EXPECT_EQ(PeekByte(0x40, 0x61), 6);
  EXPECT_EQ(PeekByte(0, 0x417), 0);
  EXPECT_EQ(ScreenTranscript(), "");
}

TEST_F(ScreenTest, TextThatWouldBreakStartsOnTheNextRow) {
  MoveCursor(3, 70);
  // Only 11 cells are left from column 70, so the 20 characters move to row 4 as a whole and row 3
  // stays blank.
  PrintText(Text(20, 'a'));
  EXPECT_EQ(ScreenRowText(3), "");
  EXPECT_EQ(ScreenRowText(4), Text(20, 'a'));
  ExpectCursor(4, 21, false);
}

TEST_F(ScreenTest, TextLongerThanARowRunsOn) {
  MoveCursor(1, 5);
  // 100 characters fit no row, so they start where the cursor is: 76 fill row 1 from column 5, and
  // 24 go to row 2.
  PrintText(Text(100, 'b'));
  EXPECT_EQ(ScreenRowText(1), Text(4, ' ') + Text(76, 'b'));
  EXPECT_EQ(ScreenRowText(2), Text(24, 'b'));
  ExpectCursor(2, 25, false);
}

TEST_F(ScreenTest, FillingColumn80DefersTheMove) {
  MoveCursor(2, 70);
  PrintText(Text(11, 'c'));  // exactly fits: columns 70 to 80
  ExpectCursor(2, 80, true);
  EXPECT_EQ(ScreenRowText(2), Text(69, ' ') + Text(11, 'c'));
  // The pending move is made first, so "d" lands in column 1 of row 3.
  PrintText("d");
  ExpectCursor(3, 2, false);
  EXPECT_EQ(ScreenRowText(3), "d");
}

TEST_F(ScreenTest, EightyCharactersAndALineEndAdvanceTwoRows) {
  PrintText(Text(80, 'e'));
  ExpectCursor(1, 80, true);
  // The line end first makes the pending move to row 2, then ends that empty row, which gives row
  // 3.
  PrintLineEnd();
  ExpectCursor(3, 1, false);
  EXPECT_EQ(ScreenRowText(2), "");
}

TEST_F(ScreenTest, MovingTheCursorCancelsThePendingMove) {
  PrintText(Text(80, 'f'));
  // A 0 keeps the current row or column, so the cursor stays in place and only the pending move is
  // dropped; "g" then overwrites column 80.
  MoveCursor(0, 0);
  ExpectCursor(1, 80, false);
  PrintText("g");
  EXPECT_EQ(ScreenRowText(1), Text(79, 'f') + "g");
  ExpectCursor(1, 80, true);
}

TEST_F(ScreenTest, ControlCharactersAreShownNotActedOn) {
  PrintText("a\r\nb\x07\bc");
  EXPECT_EQ(ScreenRowText(1), "a\r\nb\x07\bc");
  // Seven characters take seven cells, control characters included, so the cursor is in column 8.
  ExpectCursor(1, 8, false);
  EXPECT_EQ(FinalScreenText(), "a\u266A\u25D9b\u2022\u25D8c\n");
}

TEST_F(ScreenTest, ScrollingKeepsTheRowsThatLeaveTheTop) {
  for (int i = 1; i <= 30; ++i) {
    PrintText("line " + std::to_string(i));
    PrintLineEnd();
  }
  // Thirty line ends from row 1 need row 31; with 25 rows, six have to scroll off.
  ASSERT_EQ(Screen().scrolledOff.size(), 6u);
  EXPECT_EQ(Screen().scrolledOff.front(), "line 1");
  EXPECT_EQ(Screen().scrolledOff.back(), "line 6");
  EXPECT_EQ(ScreenRowText(1), "line 7");
  EXPECT_EQ(ScreenRowText(24), "line 30");
  EXPECT_EQ(ScreenRowText(25), "");
  ExpectCursor(25, 1, false);

  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(ScreenTranscript(), expected);
  // The final screen leaves out the rows that scrolled off, while the transcript puts them first.
  EXPECT_EQ(FinalScreenText(), expected.substr(expected.find("line 7")));
}

TEST_F(ScreenTest, APendingMoveOnRow25ScrollsOnlyAtTheNextOutput) {
  MoveCursor(1, 1);
  PrintText("top");
  MoveCursor(25, 1);
  PrintText(Text(80, 'h'));
  ExpectCursor(25, 80, true);
  EXPECT_TRUE(Screen().scrolledOff.empty());
  // The scroll comes with this character: the full row moves up to 24 and "top" leaves the screen.
  PrintText("i");
  ASSERT_EQ(Screen().scrolledOff.size(), 1u);
  EXPECT_EQ(Screen().scrolledOff[0], "top");
  EXPECT_EQ(ScreenRowText(24), Text(80, 'h'));
  EXPECT_EQ(ScreenRowText(25), "i");
}

TEST_F(ScreenTest, ClearScreenBlanksAndHomes) {
  PrintText("x");
  MoveCursor(10, 10);
  // 71 characters from column 10 end in column 80, so ClearScreen has a pending move to cancel
  // too.
  PrintText(Text(71, 'y'));
  ClearScreen();
  ExpectCursor(1, 1, false);
  for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(ScreenRowText(row), "") << row;
}

TEST_F(ScreenTest, NumbersCarryABlankOnEachSide) {
  PrintNumber(1234);
  PrintNumber(-3);
  PrintText("|");
  // A minus sign takes the place of the leading blank, so one blank separates the two numbers.
  EXPECT_EQ(ScreenRowText(1), " 1234 -3 |");
}

TEST_F(ScreenTest, TabMovesOnWithBlanksOrStartsANewRow) {
  PrintText("abc");
  // The cursor is in column 4, so six blanks bring "x" to column 10.
  PrintTab(10);
  PrintText("x");
  EXPECT_EQ(ScreenRowText(1), "abc      x");
  // Column 5 is already behind the cursor, so the tab goes on to the next row; repeated below, it
  // has nothing to do.
  PrintTab(5);
  ExpectCursor(2, 5, false);
  PrintTab(5);
  ExpectCursor(2, 5, false);
  MoveCursor(3, 1);
  PrintText(Text(80, 'z'));
  // The pending move and the tab's new row count as one: the cursor goes to row 4, not 5.
  PrintTab(3);
  ExpectCursor(4, 3, false);
}

TEST_F(ScreenTest, PrintTabOverwritesWithBlanks) {
  PrintText("abcdefgh");
  MoveCursor(1, 2);
  // Columns 2 to 4 are blanked; the target column keeps its "e".
  PrintTab(5);
  EXPECT_EQ(ScreenRowText(1), "a   efgh");
}

TEST_F(ScreenTest, CursorPositionsOutsideTheScreenAreError5) {
  const std::pair<int, int> bad[] = {{26, 1}, {1, 81}, {-1, 1}, {1, -1}, {100, 100}};
  for (const std::pair<int, int>& place : bad) {
    // A refused move must change neither coordinate, even where one of the two was valid.
    MoveCursor(4, 4);
    EXPECT_EQ(ErrorOf([&] { MoveCursor(place.first, place.second); }), 5) << place.first << "," << place.second;
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorColumn(), 4);
  }
  MoveCursor(25, 80);
  ExpectCursor(25, 80, false);
  MoveCursor(0, 3);
  ExpectCursor(25, 3, false);
  MoveCursor(7, 0);
  ExpectCursor(7, 3, false);
}

TEST_F(ScreenTest, CursorShapeIgnoresValuesOutsideTheScanLines) {
  struct ShapeCase {
    int start, end;
    int expectedStart, expectedEnd;
  };
  // The cases build on each other, since a refused value keeps the one before: 33 leaves the start
  // at 0, and 40 leaves the end at 5. 32 is still accepted.
  const ShapeCase cases[] = {{0, 13, 0, 13}, {33, 5, 0, 5}, {-1, 40, 0, 5}, {4, -1, 4, 5}, {32, 32, 32, 32}};
  for (const ShapeCase& c : cases) {
    SetCursorShape(c.start, c.end);
    EXPECT_EQ(Screen().cursorStart, c.expectedStart) << c.start << "," << c.end;
    EXPECT_EQ(Screen().cursorEnd, c.expectedEnd) << c.start << "," << c.end;
    // The shape is also kept where the editors read it back.
    EXPECT_EQ(PeekByte(0x40, 0x61), c.expectedStart);
    EXPECT_EQ(PeekByte(0x40, 0x60), c.expectedEnd);
  }
  ShowCursor(false);
  EXPECT_FALSE(Screen().cursorVisible);
  ShowCursor(true);
  EXPECT_TRUE(Screen().cursorVisible);
}

TEST_F(ScreenTest, LowMemoryKeepsItsThreeBytes) {
  PokeByte(0, 0x417, 0x80 | 0x20);
  EXPECT_EQ(PeekByte(0, 0x417), 0xA0);
  // Segment 0x40 times 16 plus 0x17 is 0x417.
  EXPECT_EQ(PeekByte(0x40, 0x17), 0xA0);  // the same byte, other segment form
  PokeByte(0, 0x417, PeekByte(0, 0x417) & 0x7F);
  EXPECT_EQ(PeekByte(0, 0x417), 0x20);
  PokeByte(0x40, 0x60, 9);
  PokeByte(0x40, 0x61, 0x26);
  EXPECT_EQ(PeekByte(0x40, 0x60), 9);
  // Only the low four bits are compared: 0x26 & 15 is 6.
  EXPECT_EQ(PeekByte(0x40, 0x61) & 15, 6);
  PokeByte(0xB800, 0, 65);
  // A write outside the three kept bytes is ignored, and such an address reads as 0.
  EXPECT_EQ(PeekByte(0xB800, 0), 0);
}

TEST_F(ScreenTest, TranscriptDropsTrailingBlanksAndEmptyRowsAndShowsGlyphs) {
  PrintText("Vexlo 1.2 \xfe Copyright   ");
  MoveCursor(3, 1);
  PrintText(Blanks(25));
  MoveCursor(4, 1);
  // The two zero bytes at the end show as blanks and are dropped like them.
  PrintText("fill \xb1\xb1" + Text(1, '\0') + Text(1, '\0'));
  MoveCursor(6, 40);
  PrintText(Text(1, '\x01'));
  EXPECT_EQ(ScreenRowText(1), "Vexlo 1.2 \xfe Copyright");
  // Blank rows between texts stay as empty lines, and the 39 blanks before the last glyph are
  // kept; the rows below it are dropped.
  EXPECT_EQ(ScreenTranscript(),
            "Vexlo 1.2 \u25A0 Copyright\n\n\nfill \u2592\u2592\n\n" + std::string(39, ' ') + "\u263A\n");
  // Nothing has scrolled off, so both texts are the same.
  EXPECT_EQ(ScreenTranscript(), FinalScreenText());
  EXPECT_EQ(ErrorOf([] { ScreenRowText(0); }), 5);
  EXPECT_EQ(ErrorOf([] { ScreenRowText(26); }), 5);
}

}  // namespace
