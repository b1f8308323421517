// The upload description entry: moving between the five lines, the line
// counter and marks, the abort paths, the password field and the screen rows.
#include <gtest/gtest.h>

#include "clock.h"
#include "describe.h"
#include "gif_builder.h"
#include "harness.h"
#include "in_process_run.h"
#include "run.h"
#include "screen.h"
#include "vexlo_run.h"

namespace {

const Text header = "Filename     Size     Date      Description";
const Text ruler = "------------ -------  --------  ---------------------------------------------";

int entryStartRow = 15;  // the cursor row when the entry starts (the report's end)

void RunEntry() {
  MoveCursor(entryStartRow, 1);
  DescribeUpload();
}

Text Opened(const Text& text) { return PadRight(text, descriptionWidth); }

// A scratch folder holding PIC.GIF, with the date fixed at 7 March 2005.
class DescribeUploadTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "PIC.GIF", SimpleGif());
    ResetVexloRun();
    runOptions.gifName = "PIC.GIF";
    SetFixedClock({2005, 3, 7, 10, 0, 0, 0});
    entryStartRow = 15;
  }
  void TearDown() override { SetFixedClock({0, 0, 0, 0, 0, 0, 0}); }

  RunResult Run(const std::string& keys) { return RunInProcess(RunEntry, "PIC.GIF", keys); }

  // The file row as the entry prints it: name, six-column size, short date.
  Text FileRow() const {
    Text size = std::to_string(SimpleGif().size());
    return PadRight("PIC.GIF", 13) + " " + Blanks(6 - static_cast<int>(size.size())) + size + "  03-07-05";
  }

  ScratchDir dir_;
  WorkingDir into_{dir_.path()};
};

struct EntryCase {
  const char* name;
  std::string keys;
  int exitCode;
  std::vector<Text> lines;  // lines 1.. as descriptionLines holds them; the rest empty
  std::vector<int> marked;  // line numbers whose row carries "|" in column 31
  Text counter;             // the line counter as last shown
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class DescribeUploadKeys : public DescribeUploadTest, public testing::WithParamInterface<EntryCase> {};

// With the entry starting after row 15, line n is on row 17 + n.
TEST_P(DescribeUploadKeys, FillLinesMarksAndCounter) {
  const EntryCase& c = GetParam();
  RunResult result = Run(c.keys);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.transcript;
  for (int n = 1; n <= descriptionLineCount; ++n) {
    Text want = n <= static_cast<int>(c.lines.size()) ? c.lines[n - 1] : Text();
    EXPECT_EQ(descriptionLines[n - 1], want) << "line " << n;
    bool marked = std::find(c.marked.begin(), c.marked.end(), n) != c.marked.end();
    Text row = ScreenRowText(17 + n);
    EXPECT_EQ(row.size() >= 31 && row[30] == '|', marked) << "row of line " << n << ": " << row;
  }
  EXPECT_EQ(ScreenRowText(16), PadRight(header, 56) + c.counter);
}

const std::string up = Text("\0H", 2), down = Text("\0P", 2), left = Text("\0K", 2), right = Text("\0M", 2),
                  home = Text("\0G", 2), f2 = Text("\0<", 2);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, DescribeUploadKeys,
    testing::Values(
        EntryCase{"EscAtOnceAborts", "\x1b", 1, {Opened("")}, {}, "Line:  1 of  1"},
        EntryCase{"OneLineThenPassword", "HELLO\x1b\r", 0, {Opened("HELLO")}, {}, "Line:  1 of  1"},
        EntryCase{"EscAtPasswordAborts", "HELLO\x1b\x1b", 1, {Opened("HELLO")}, {}, "Line:  1 of  1"},
        EntryCase{"FortyFiveCharactersOpenNextLine", Text(45, 'A') + "B\x1b\r", 0,
                  {Text(45, 'A'), Opened("B")}, {2}, "Line:  2 of  2"},
        EntryCase{"FiveLines", "1\r2\r3\r4\r5\x1b\r", 0,
                  {Opened("1"), Opened("2"), Opened("3"), Opened("4"), Opened("5")}, {2, 3, 4, 5},
                  "Line:  5 of  5"},
        EntryCase{"EnterOnLineFiveStaysAtItsStart", "1\r2\r3\r4\r55\rX\x1b\r", 0,
                  {Opened("1"), Opened("2"), Opened("3"), Opened("4"), Opened("X5")}, {2, 3, 4, 5},
                  "Line:  5 of  5"},
        EntryCase{"BlankLineBetweenStays", "A\r\rC\x1b\r", 0, {Opened("A"), Opened(""), Opened("C")},
                  {2, 3}, "Line:  3 of  3"},
        EntryCase{"EscOnBlankNewLineRemovesIt", "A\r\x1b\r", 0, {Opened("A")}, {}, "Line:  2 of  2"},
        EntryCase{"UpFromBlankLastLineRemovesIt", "A\r" + up + "\x1b\r", 0, {Opened("A")}, {},
                  "Line:  1 of  1"},
        EntryCase{"UpFromBlankInnerLineKeepsIt", "A\r\rC" + up + up + "\x1b\r", 0,
                  {Opened("A"), Opened(""), Opened("C")}, {2, 3}, "Line:  1 of  3"},
        EntryCase{"UpOnLineOneDoesNothing", "A" + up + "B\x1b\r", 0, {Opened("AB")}, {}, "Line:  1 of  1"},
        EntryCase{"DownStopsAtLastLine", "A\rB" + up + down + down + "C\x1b\r", 0,
                  {Opened("A"), Opened("BC")}, {2}, "Line:  2 of  2"},
        EntryCase{"BackspaceAtLineTwoStartJoinsLineOne", "A\r\bZ\x1b\r", 0,
                  {PadRight("A", 44) + "Z"}, {}, "Line:  2 of  2"},
        EntryCase{"BackspaceBlanksLastCharacterOfLineAbove", Text(45, 'A') + "\b\r\x1b\r", 0,
                  {Text(44, 'A') + " "}, {}, "Line:  2 of  2"},
        EntryCase{"BackspaceOnLineOneStartDoesNothing", "\bA\x1b\r", 0, {Opened("A")}, {}, "Line:  1 of  1"},
        EntryCase{"RightAtEndOfLastLineGoesToItsStart", Text(44, 'A') + right + "Q\x1b\r", 0,
                  {"Q" + Text(43, 'A') + " "}, {}, "Line:  1 of  1"},
        EntryCase{"LeftAndRightCrossLines", "A\rB" + home + left + right + "X\x1b\r", 0,
                  {Opened("A"), Opened("X")}, {2}, "Line:  2 of  2"},
        EntryCase{"CounterOnLineTwoOfThree", "A\rB\rC" + up + "\x1b\r", 0,
                  {Opened("A"), Opened("B"), Opened("C")}, {2, 3}, "Line:  2 of  3"},
        // Headless there is no screen to show the picture on: F2 is a key
        // that does not apply; at the password it ends the field as any key.
        EntryCase{"F2IsIgnoredWithoutAScreen", "A\rB" + f2 + "C\x1b\r", 0, {Opened("A"), Opened("BC")}, {2},
                  "Line:  2 of  2"},
        EntryCase{"F2AtThePasswordEndsItAsAnyKey", "A\x1b" + f2, 0, {Opened("A")}, {}, "Line:  1 of  1"},
        EntryCase{"EnterAfterUpAndDownKeepsMarksOnTheirRows", "A\rB\rC" + up + up + down + "\rD\x1b\r", 0,
                  {Opened("A"), Opened("B"), Opened("D")}, {2, 3}, "Line:  3 of  3"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DescribeUploadTest, ShowsFileListRowsAndPasswordPrompt) {
  RunResult result = Run("HELLO\rWORLD\x1bpw\r");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ScreenRowText(15), "");
  EXPECT_EQ(ScreenRowText(16), PadRight(header, 56) + "Line:  2 of  2");
  EXPECT_EQ(ScreenRowText(17), ruler);
  EXPECT_EQ(ScreenRowText(18), FileRow() + "  HELLO");
  EXPECT_EQ(ScreenRowText(19), Blanks(30) + "| WORLD");
  EXPECT_EQ(ScreenRowText(20), "          __________");
  EXPECT_EQ(ScreenRowText(21), "Password: **");
}

TEST_F(DescribeUploadTest, AbortMessageFollowsTheEntry) {
  RunResult result = Run("\x1b");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ScreenRowText(19), "Vexlo Aborted!");
  result = Run("A\x1b\x1b");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ScreenRowText(19), "          __________");
  EXPECT_EQ(ScreenRowText(20), "Password:");
  EXPECT_EQ(ScreenRowText(21), "Vexlo Aborted!");
}

TEST_F(DescribeUploadTest, PasswordIsNeverShownOrKept) {
  RunResult result = Run("A\x1bsecret\r");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ScreenRowText(20), "Password: ******");
  EXPECT_EQ(result.transcript.find("secret"), std::string::npos);
  for (const Text& line : descriptionLines) EXPECT_EQ(line.find("secret"), std::string::npos);
}

TEST_F(DescribeUploadTest, FileRowShowsTwoDigitYears) {
  struct DateCase {
    int year;
    const char* shortDate;
  };
  for (const DateCase& c : {DateCase{1993, "03-07-93"}, DateCase{2000, "03-07-00"}, DateCase{2005, "03-07-05"}}) {
    SetFixedClock({c.year, 3, 7, 10, 0, 0, 0});
    Run("\x1b");
    EXPECT_EQ(ScreenRowText(18).substr(22), c.shortDate);
  }
}

TEST_F(DescribeUploadTest, LongNameIsCutToTheNameFieldOnTheFileRow) {
  WriteFileBytes(dir_ / "LONGPICTURE.GIF", SimpleGif());
  runOptions.gifName = "LONGPICTURE.GIF";
  Run("\x1b");
  const std::string size = std::to_string(SimpleGif().size());
  EXPECT_EQ(ScreenRowText(18).substr(0, 20), "LONGPIC~.GIF" + std::string(8 - size.size(), ' ') + size);
}

// The name field's 12 columns, from what the screen shows of the name.
TEST(FileListName, FitsTwelveColumns) {
  struct Case {
    const char* name;
    const char* field;
  };
  const Case cases[] = {
      {"PIC.GIF", "PIC.GIF"},
      {"ABCDEFGH.GIF", "ABCDEFGH.GIF"},
      {"ABCDEFGHI.GIF", "ABCDEFG~.GIF"},
      {"FLANIMATEDIMAGE-DEMO-PLAYER.GIF", "FLANIMA~.GIF"},
      {"A.B.C.D.E.F.GIF", "A.B.C.D~.GIF"},
      {"NAMEWITHOUTDOT", "NAMEWITHOUT~"},
      {".HIDDENLONGNAME", ".HIDDENLONG~"},
      {".HIDDEN-PICTURE.GIF", ".HIDDEN~.GIF"},
      {"TWELVECHARSX", "TWELVECHARSX"},
      {"UPLOADS/BBS/HARBOUR.GIF", "HARBOUR.GIF"},
      {"C:\\BBS\\A-VERY-LONG-NAME.GIF", "A-VERY-~.GIF"},
      {"/SRV/BBS/", ""},
      // A UTF-8 character is one cell (code page 437's 0x8E and 0x81 here).
      {"\xC3\x84RGER \xC3\xBC"
       "BER.GIF",
       "\x8E"
       "RGER \x81~.GIF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileListName(c.name), c.field) << c.name;
}

// Started on the last rows of the screen, the entry first scrolls so that all
// five lines fit below the header, the fifth on row 24, the last one Down
// moves to; each line then stays on its row.
TEST_F(DescribeUploadTest, LowStartScrollsFirstSoAllFiveLinesFit) {
  for (int start : {18, 19, 22, 25}) {
    entryStartRow = start;
    RunResult result = Run("1\r2\r3\r4\r5\x1bpw\r");
    ASSERT_EQ(result.exitCode, 0) << result.transcript;
    // The five lines end on row 24; the password lines then scroll them up by one.
    const int top = 24 - 4 - 1;
    EXPECT_EQ(ScreenRowText(top - 2), PadRight(header, 56) + "Line:  5 of  5") << start;
    EXPECT_EQ(ScreenRowText(top - 1), ruler);
    EXPECT_EQ(ScreenRowText(top), FileRow() + "  1");
    for (int n = 2; n <= 5; ++n) EXPECT_EQ(ScreenRowText(top + n - 1), Blanks(30) + "| " + std::to_string(n));
    EXPECT_EQ(ScreenRowText(24), "          __________");
    EXPECT_EQ(ScreenRowText(25), "Password: **");
  }
}

// Up from line 5 to line 1 and Down back again, however low the entry
// started: the key typed then lands on line 5, not on line 4.
TEST_F(DescribeUploadTest, DownReachesLineFiveWhenTheEntryStartsLow) {
  const std::string up = Text("\0H", 2);
  const std::string down = Text("\0P", 2);
  for (int start : {15, 18, 19, 22, 25}) {
    entryStartRow = start;
    RunResult result = Run("1\r2\r3\r4\r5" + up + up + up + up + down + down + down + down + "X\x1bpw\r");
    ASSERT_EQ(result.exitCode, 0) << result.transcript;
    EXPECT_EQ(descriptionLines[3], Opened("4")) << start;
    EXPECT_EQ(descriptionLines[4], Opened("5X")) << start;
  }
}

}  // namespace
