// Vexlo's whole run as a program, headless: the description typed with a key
// script, the password, and the brand. Each case checks the screen rows from
// the description header on, the exit code and the exact bytes of the file.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "gif_builder.h"
#include "harness.h"
#include "text.h"

namespace {

using Rows = std::vector<std::string>;

const std::string board = "E2E Board";
const std::string header = "Filename     Size     Date      Description";
const std::string ruler = "------------ -------  --------  ---------------------------------------------";
const std::string rule = "          __________";

const GifBytes picture = SimpleGif(4, 2, "GIF87a");

// The same picture branded on 1 February 1992 by another board.
BrandFields EarlierFields() {
  BrandFields fields;
  fields.crcText = "0BADF00D";
  fields.boardName = "Old Board";
  fields.dateText = "02-01-1992";
  fields.descriptionLines = {"FIRST BRAND"};
  return fields;
}
const GifBytes brandedOnce =
    picture.substr(0, 4) + "9" + picture.substr(5, picture.size() - 6) + BrandBlock(EarlierFields()) + GifTrailer();

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string LocalDate(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

std::string SizeColumn(size_t size) {
  std::string digits = std::to_string(size);
  return std::string(digits.size() < 6 ? 6 - digits.size() : 0, ' ') + digits;
}

struct BrandCase {
  const char* name;
  GifBytes upload;
  std::string keys;
  int exitCode;
  // The description as it must be written; no value: the file stays unbranded.
  std::optional<std::vector<std::string>> written;
  // Rows after the file row: the continuation rows, then what follows.
  Rows rowsAfterFileRow;
  std::string line1 = "";  // what the file row shows in the description column
};

void PrintTo(const BrandCase& c, std::ostream* os) { *os << c.name; }

class VexloBrandRun : public testing::TestWithParam<BrandCase> {};

// The upload without its bytes after the trailer (what the report leaves).
GifBytes Stream(const BrandCase& c) { return c.upload == brandedOnce ? brandedOnce : picture; }

// The picture as uploaded, without its bytes after the trailer, branded with
// today's date by the test board.
GifBytes Expected(const BrandCase& c, const std::string& longDate) {
  if (!c.written) return c.upload;
  bool earlier = c.upload == brandedOnce;
  GifBytes stream = Stream(c);
  BrandFields fields;
  fields.crcText = earlier ? EarlierFields().crcText : ReferenceCrcText(picture);
  fields.boardName = board;
  fields.dateText = longDate;
  fields.descriptionLines = *c.written;
  return stream.substr(0, 4) + "9" + stream.substr(5, stream.size() - 6) + BrandBlock(fields) + GifTrailer();
}

TEST_P(VexloBrandRun, BrandsTheDescriptionTyped) {
  SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  const BrandCase& c = GetParam();
  ScratchDir dir;
  RunResult run;
  std::string longDate, shortDate;
  // A run across midnight would mix two dates: run again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    WriteFileBytes(dir / "PIC.GIF", c.upload);
    longDate = LocalDate("%m-%d-%Y");
    shortDate = LocalDate("%m-%d-%y");
    run = RunChild(VEXLO_PATH, {"pic.gif"}, c.keys, dir.path(), {{"VEXLO_BOARD", board}});
    if (LocalDate("%m-%d-%Y") == longDate) break;
  }
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript << run.errors;
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), Expected(c, longDate));

  // The report ends on row 12, or on row 14 for a branded picture.
  const size_t headerRow = c.upload == brandedOnce ? 15 : 13;
  Rows rows = run.Rows();
  ASSERT_GE(rows.size(), headerRow + 3 + c.rowsAfterFileRow.size()) << run.transcript;
  EXPECT_EQ(rows[headerRow].substr(0, header.size()), header) << run.transcript;
  EXPECT_EQ(rows[headerRow].substr(56, 6), "Line: ");
  EXPECT_EQ(rows[headerRow + 1], ruler);
  std::string fileRow = Padded("PIC.GIF", 13) + " " + SizeColumn(Stream(c).size()) + "  " + shortDate;
  EXPECT_EQ(rows[headerRow + 2], c.line1.empty() ? fileRow : fileRow + "  " + c.line1);
  Rows after(rows.begin() + static_cast<long>(headerRow) + 3, rows.end());
  EXPECT_EQ(after, c.rowsAfterFileRow) << run.transcript;
}

std::string Mark(const std::string& text) { return std::string(30, ' ') + (text.empty() ? "|" : "| " + text); }

const std::string up = std::string("\0H", 2), down = std::string("\0P", 2), right = std::string("\0M", 2),
                  end = std::string("\0O", 2);
const std::string branding = "Branding PIC.GIF...Succesful!";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scripts, VexloBrandRun,
    testing::Values(
        BrandCase{"EscAtOnceAborts", picture, "\x1b", 1, std::nullopt, {"Vexlo Aborted!"}},
        BrandCase{"EscAtPasswordAborts", picture, "HELLO\x1b\x1b", 1, std::nullopt,
                  {rule, "Password:", "Vexlo Aborted!"}, "HELLO"},
        BrandCase{"OneLineThenEnterAtPassword", picture, "HELLO\x1b\r", 0, {{"HELLO"}},
                  {rule, "Password:", branding}, "HELLO"},
        BrandCase{"PasswordShowsMasksOnly", picture, "HELLO\x1bpw\r", 0, {{"HELLO"}},
                  {rule, "Password: **", branding}, "HELLO"},
        // The field starts on its second place and ends when it is full:
        // it takes 11 characters, and nothing more is read.
        BrandCase{"PasswordLongerThanItsFieldFillsIt", picture, "HELLO\x1b" "abcdefghijktouch XY\r", 0, {{"HELLO"}},
                  {rule, "Password: ***********", branding}, "HELLO"},
        BrandCase{"FiveLines", picture, "ONE\rTWO\rTHREE\rFOUR\rFIVE\x1b\r", 0,
                  {{"ONE", "TWO", "THREE", "FOUR", "FIVE"}},
                  {Mark("TWO"), Mark("THREE"), Mark("FOUR"), Mark("FIVE"), rule, "Password:", branding}, "ONE"},
        BrandCase{"BlankLinesBetween", picture, "A\r\r\rD\x1b\r", 0, {{"A", "", "", "D"}},
                  {Mark(""), Mark(""), Mark("D"), rule, "Password:", branding}, "A"},
        // Backspace on an empty line 3 goes back to the end of line 2; Right
        // there wraps to its start; Up and Down move between the lines.
        BrandCase{"UpBackspaceAndRightAcrossLines", picture,
                  "FIRST\rSECOND\r\b" + right + end + "!" + up + end + "?" + down + "\x1b\r", 0,
                  {{"FIRST?", "SECOND!"}},
                  {Mark("SECOND!"), "", rule, "Password:", branding}, "FIRST?"},
        BrandCase{"FortyFiveCharactersOpenTheNextLine", picture, std::string(45, 'x') + "NEXT\x1b\r", 0,
                  {{std::string(45, 'x'), "NEXT"}},
                  {Mark("NEXT"), rule, "Password:", branding}, std::string(45, 'x')},
        BrandCase{"BytesAfterTheTrailerAreCutFirst", picture + "JUNK", "CUT\x1b\r", 0, {{"CUT"}},
                  {rule, "Password:", branding}, "CUT"},
        BrandCase{"SecondBrandOnABrandedPicture", brandedOnce, "AGAIN\x1b\r", 0, {{"AGAIN"}},
                  {rule, "Password:", branding}, "AGAIN"}),
    [](const testing::TestParamInfo<BrandCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
