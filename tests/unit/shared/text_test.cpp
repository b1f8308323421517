// The text table, number texts, masks, number parsing, byte packing and glyphs.
#include "text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "harness.h"
#include "program.h"

namespace {

// Positions count from 1, and 0 means not found. A count that reaches past the end is cut to the
// text, and a Mid that starts past the end gives an empty text, not an error.
TEST(TextTable, CutsAndSearches) {
  EXPECT_EQ(Left("ABC", 10), "ABC");
  EXPECT_EQ(Left("ABC", 0), "");
  EXPECT_EQ(Left("ABC", 2), "AB");
  EXPECT_EQ(Right("ABC", 2), "BC");
  EXPECT_EQ(Right("ABC", 9), "ABC");
  EXPECT_EQ(Mid("ABC", 5, 2), "");
  EXPECT_EQ(Mid("ABC", 4), "");
  EXPECT_EQ(Mid("ABC", 2), "BC");
  EXPECT_EQ(Mid("ABCDE", 2, 3), "BCD");
  EXPECT_EQ(Mid("ABC", 2, 0), "");
  EXPECT_EQ(Mid("ABC", 3, 100), "C");
  // An empty search text is found right at the start position, but in an empty text there is no
  // position to name, so the answer is 0.
  EXPECT_EQ(Find(1, "ABC", ""), 1);
  EXPECT_EQ(Find(3, "ABC", ""), 3);
  EXPECT_EQ(Find(1, "", ""), 0);
  EXPECT_EQ(Find(4, "ABC", "C"), 0);
  EXPECT_EQ(Find(1, "ABCABC", "BC"), 2);
  // The match at 2 lies before the start position 3, so the next one counts. The result is still
  // measured from the beginning of the text, hence 5 and not 3.
  EXPECT_EQ(Find(3, "ABCABC", "BC"), 5);
  EXPECT_EQ(Find(1, "ABC", "CD"), 0);
}

TEST(TextTable, OutOfRangeArgumentsAreError5) {
  // The values sit just outside the limits: a start position must be at least 1, a count at least
  // 0 and a character code within 0 to 255. Too large a count is no error, as the cuts above show,
  // but a negative one is.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Left -1", [] { Left("ABC", -1); }},
      {"Right -1", [] { Right("ABC", -1); }},
      {"Mid p 0", [] { Mid("ABC", 0); }},
      {"Mid p 0 n", [] { Mid("ABC", 0, 1); }},
      {"Mid n -1", [] { Mid("ABC", 1, -1); }},
      {"Find start 0", [] { Find(0, "ABC", "A"); }},
      {"Blanks -1", [] { Blanks(-1); }},
      {"Repeat -1", [] { Repeat(-1, 65); }},
      {"Repeat code 256", [] { Repeat(3, 256); }},
      {"Char 256", [] { Char(256); }},
      {"Char -1", [] { Char(-1); }},
      {"CharCode empty", [] { CharCode(""); }},
  };
  // The lambdas look alike to the test framework, so the name is what tells which call failed.
  for (const auto& [name, call] : calls) EXPECT_EQ(ErrorOf(call), 5) << name;
}

TEST(TextTable, ReplacesTrimsAndPicks) {
  // The first two letters become "b" and the third is left over; matching from the right would
  // give "ab".
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");  // non-overlapping, left to right
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(RemoveAll("a b  c ", " "), "abc");
  EXPECT_EQ(TrimLeft("  \tx  "), "\tx  ");  // blanks only, not tabs
  EXPECT_EQ(TrimRight("  x \t  "), "  x \t");
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimRight(""), "");
  EXPECT_EQ(TrimRightPattern("name\xb1\xb1\xb1", "\xb1"), "name");
  // Whole copies of the pattern come off the end until something else stands there: the last "ab"
  // goes, then "-" stops the cutting and the earlier "abab" stays.
  EXPECT_EQ(TrimRightPattern("abab-ab", "ab"), "abab-");
  EXPECT_EQ(TrimRightPattern("abab", "ab"), "");
  EXPECT_EQ(TextBeforeAny("NAME.GIF;1", ".;"), "NAME");
  EXPECT_EQ(TextBeforeAny("NAME", ".;"), "NAME");
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(Repeat(2, 0xB1), "\xb1\xb1");
  // The expected text is built by count because a literal "\0" would be taken as an empty text; a
  // zero byte is a character of length one here.
  EXPECT_EQ(Char(0), Text(1, '\0'));
  // The literal is split because A is a hex digit and would otherwise be read as part of the \xfe
  // escape. The code comes from the first byte and is unsigned, 254 and not -2.
  EXPECT_EQ(CharCode("\xfe"
                     "A"),
            0xFE);
  // An empty text gives -1 here where CharCode raises error 5; no byte has that code, so the two
  // cannot be confused.
  EXPECT_EQ(CharCodeOrMinus(""), -1);
  EXPECT_EQ(CharCodeOrMinus("\x81"), 0x81);
}

TEST(TextTable, UpperCaseMapsLettersAndTheSevenAccentedOnes) {
  // Lower-case code to its capital in code page 437, for example 0x84 to 0x8E. Codes that are
  // neither here nor in a to z must come back unchanged, which the loop checks over the full byte
  // range.
  const std::map<int, int> accented = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                       {0x87, 0x80}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (int code = 0; code < 256; ++code) {
    int expected = code;
    if (code >= 'a' && code <= 'z') expected = code - 32;
    if (accented.count(code)) expected = accented.at(code);
    EXPECT_EQ(CharCode(UpperCase(Char(code))), expected) << "code " << code;
  }
  EXPECT_EQ(UpperCase("c:\\logs\\gif 1"), "C:\\LOGS\\GIF 1");
}

TEST(TextTable, KeyAndNameTests) {
  EXPECT_TRUE(IsPrintable(" "));
  EXPECT_TRUE(IsPrintable("~"));
  EXPECT_FALSE(IsPrintable("\x7f"));
  EXPECT_FALSE(IsPrintable("\x1f"));
  EXPECT_FALSE(IsPrintable("\x81"));
  EXPECT_FALSE(IsPrintable(""));
  EXPECT_FALSE(IsPrintable("ab"));
  // The length 2 is given because the literal would otherwise end at its zero byte. Two bytes are
  // refused like "ab", since a printable key is exactly one character from 0x20 to 0x7E.
  EXPECT_FALSE(IsPrintable(Text("\0H", 2)));
  EXPECT_TRUE(HasWildcards("*.GIF"));
  EXPECT_TRUE(HasWildcards("A?.GIF"));
  EXPECT_FALSE(HasWildcards("A.GIF"));
}

struct NumberCase {
  double value;
  const char* text;
};

TEST(NumberText, FifteenDigitsRoundedHalfAwayFromZero) {
  // The first place belongs to the sign: a blank for zero and above, a minus below, and negative
  // zero counts as zero. Rounding to fifteen digits hides binary noise, so 0.1 + 0.2 reads 0.3. It
  // can also carry: 999999999999999.6 rounds up to a sixteenth digit and therefore turns to the
  // exponent form 1E+15.
  const NumberCase cases[] = {NumberCase{1234, " 1234"},
                              NumberCase{-5, "-5"},
                              NumberCase{0, " 0"},
                              NumberCase{-0.0, " 0"},
                              NumberCase{100, " 100"},
                              NumberCase{1.5, " 1.5"},
                              NumberCase{-0.25, "-0.25"},
                              NumberCase{0.0025, " 0.0025"},
                              NumberCase{1.0 / 3, " 0.333333333333333"},
                              NumberCase{2.0 / 3, " 0.666666666666667"},
                              NumberCase{-2.0 / 3, "-0.666666666666667"},
                              NumberCase{1234.5 / 1050, " 1.17571428571429"},
                              NumberCase{0.1 + 0.2, " 0.3"},
                              NumberCase{65535, " 65535"},
                              NumberCase{4294967295.0, " 4294967295"},
                              NumberCase{123456789012345, " 123456789012345"},
                              NumberCase{999999999999999.6, " 1E+15"},
                              NumberCase{1234567890123456, " 1.23456789012346E+15"},
                              NumberCase{1e-20, " 1E-20"}};
  for (const NumberCase& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, UndefinedValuesAreAnOverflow) {
  EXPECT_EQ(ErrorOf([] { NumberText(INFINITY); }), 6);
  EXPECT_EQ(ErrorOf([] { NumberText(NAN); }), 6);
}

struct HexCase {
  int64_t value;
  const char* text;
};

TEST(HexText, SixteenBitValuesWithoutLeadingZeros) {
  // Negative values show as their 16-bit two's complement, so -1 and 65535 share the text FFFF.
  // The accepted range thus runs from -32768 to 65535, and the two checks after the loop step one
  // beyond each end.
  const HexCase cases[] = {{0, "0"},        {10, "A"},    {255, "FF"},     {4096, "1000"},
                           {65535, "FFFF"}, {-1, "FFFF"}, {-32768, "8000"}};
  for (const HexCase& c : cases) EXPECT_EQ(HexText(c.value), c.text) << c.value;
  EXPECT_EQ(ErrorOf([] { HexText(65536); }), 6);
  EXPECT_EQ(ErrorOf([] { HexText(-32769); }), 6);
}

struct ParseCase {
  const char* text;
  double value;
};

TEST(TextToNumber, ReadsTheLeadingNumber) {
  // Blanks, tabs and line feeds are skipped in front, a carriage return is not. Reading stops at
  // the first character that does not fit, and 0 stands for no number at all. An exponent without
  // digits is dropped, so "2E+" is 2. Prefixed values up to &HFFFF are signed 16-bit numbers
  // (65535 - 65536 = -1), larger ones signed 32-bit, so &H10000 is 65536 but &HFFFFFFFF is -1
  // again. A bare & means octal: &17 is 8 + 7 = 15.
  const ParseCase cases[] = {ParseCase{"640", 640},
                             ParseCase{"0640", 640},
                             ParseCase{"12AB", 12},
                             ParseCase{"ABC", 0},
                             ParseCase{"", 0},
                             ParseCase{"-5", -5},
                             ParseCase{"+4", 4},
                             ParseCase{"-", 0},
                             ParseCase{" \t\n 7", 7},
                             ParseCase{"\r7", 0},
                             ParseCase{"2.5", 2.5},
                             ParseCase{".5", 0.5},
                             ParseCase{"5.", 5},
                             ParseCase{".", 0},
                             ParseCase{"1.2.3", 1.2},
                             ParseCase{"1E3", 1000},
                             ParseCase{"1e3", 1000},
                             ParseCase{"1D2", 100},
                             ParseCase{"2.5E-1", 0.25},
                             ParseCase{"1E", 1},
                             ParseCase{"2E+", 2},
                             ParseCase{"3EX", 3},
                             ParseCase{"1 2", 1},
                             ParseCase{"&H1F", 31},
                             ParseCase{"&hff", 255},
                             ParseCase{"&HFFFF", -1},
                             ParseCase{"&H8000", -32768},
                             ParseCase{"&H10000", 65536},
                             ParseCase{"&HFFFFFFFF", -1},
                             ParseCase{"&O17", 15},
                             ParseCase{"&Q17", 15},
                             ParseCase{"&17", 15},
                             ParseCase{"&B101", 5},
                             ParseCase{"&B102", 2},
                             ParseCase{"&HZ", 0},
                             ParseCase{" &H10 ", 16}};
  // PrintToString escapes the tabs and carriage returns, which would garble a failure message if
  // printed raw.
  for (const ParseCase& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value) << testing::PrintToString(c.text);
}

TEST(TextToNumber, ValuesBeyondTheRangeAreAnOverflow) {
  EXPECT_EQ(ErrorOf([] { TextToNumber("1E999"); }), 6);
  // This needs 33 bits, one more than the widest prefixed number can hold.
  EXPECT_EQ(ErrorOf([] { TextToNumber("&H100000000"); }), 6);
}

struct MaskCase {
  const char* mask;
  double value;
  const char* text;
};

TEST(FormatNumber, LaysOutTheValue) {
  // The value is rounded first and fitted afterwards: 999.996 becomes 1000.00, needs four places
  // where the mask has three, and is printed in full behind a %. A minus uses up a digit place, so
  // -7 fits "##" and -12 does not; a value that rounds to zero loses its minus. 2.675 must give
  // 2.68 although its binary value lies slightly below the half. An underscore makes the next mask
  // character literal: in "##_.#" the point ends the field, and the last # is copied as it stands.
  const MaskCase cases[] = {MaskCase{"###.##", 1.175238, "  1.18"},
                            MaskCase{"###.##", 1234.0 / 1050, "  1.18"},
                            MaskCase{"###.##", 500.0 / 1050, "  0.48"},
                            MaskCase{"###.##", 0, "  0.00"},
                            MaskCase{"###.##", 1234.5, "%1234.50"},
                            MaskCase{"###.##", 999.996, "%1000.00"},
                            MaskCase{"###.##", 0.005, "  0.01"},
                            MaskCase{"###.##", 2.675, "  2.68"},
                            MaskCase{"###.##", -1.5, " -1.50"},
                            MaskCase{"###.##", -0.001, "  0.00"},
                            MaskCase{"######", 20480, " 20480"},
                            MaskCase{"#.#", 1.2, "1.2"},
                            MaskCase{"#.#", 2, "2.0"},
                            MaskCase{"#.#", 0.25, "0.3"},
                            MaskCase{"#.#", 12.5, "%12.5"},
                            MaskCase{"##", 7, " 7"},
                            MaskCase{"##", 99.5, "%100"},
                            MaskCase{"##", -7, "-7"},
                            MaskCase{"##", -12, "%-12"},
                            MaskCase{"####", 640, " 640"},
                            MaskCase{"####", 2.5, "   3"},
                            MaskCase{"####", 0, "   0"},
                            MaskCase{"x####", 640, "x 640"},
                            MaskCase{"x###", 480, "x480"},
                            MaskCase{"x###", 1024, "x%1024"},
                            MaskCase{".##", 0.5, ".50"},
                            MaskCase{"_###", 5, "# 5"},
                            MaskCase{"(##)", 5, "( 5)"},
                            MaskCase{"##_.#", 5, " 5.#"},
                            MaskCase{"", 5, ""}};
  for (const MaskCase& c : cases) EXPECT_EQ(FormatNumber(c.mask, c.value), c.text) << c.mask << " with " << c.value;
}

TEST(BytePacking, LowByteFirst) {
  EXPECT_EQ(PackWord(0x1234), Text("\x34\x12", 2));
  EXPECT_EQ(PackLong(0x89ABCDEF), Text("\xEF\xCD\xAB\x89", 4));
  EXPECT_EQ(UnpackWord(Text("\xFF\xFF", 2)), 0xFFFF);
  // The result is unsigned; a caller that wants a signed word casts it, as 0xFFFE becomes -2 here.
  EXPECT_EQ(static_cast<int16_t>(UnpackWord(Text("\xFE\xFF", 2))), -2);
  // The second argument is an offset counted from 0, unlike the positions of Mid and Find: 2 skips
  // "xx", and 01 00 00 80 then reads as 0x80000001.
  EXPECT_EQ(UnpackLong(Text("xx\x01\x00\x00\x80", 6), 2), 0x80000001u);
  EXPECT_EQ(UnpackWord(Text("ab\x00\x01", 4), 2), 0x0100);
  // The values include zero bytes and bytes of 0x80 and above, which would come back wrong if a
  // zero ended the text or a byte were sign-extended.
  for (uint32_t value : {0u, 1u, 0xFFu, 0x10000u, 0xDEADBEEFu, 0xFFFFFFFFu})
    EXPECT_EQ(UnpackLong(PackLong(value)), value);
}

TEST(BytePacking, TooFewBytesAreError5) {
  EXPECT_EQ(ErrorOf([] { UnpackWord("A"); }), 5);
  // Enough bytes must remain after the offset, not just in the text: here one is left of the two
  // needed.
  EXPECT_EQ(ErrorOf([] { UnpackWord("ABC", 2); }), 5);
  EXPECT_EQ(ErrorOf([] { UnpackLong("ABCD", 1); }), 5);
  // An offset far past the end must be refused too; length minus offset in unsigned arithmetic
  // would wrap round to a huge remainder.
  EXPECT_EQ(ErrorOf([] { UnpackLong("ABCD", 99); }), 5);
  // The counterpart: exactly four bytes are enough, and ErrorOf gives 0 when the call raises
  // nothing.
  EXPECT_EQ(ErrorOf([] { UnpackLong("ABCD", 0); }), 0);
}

TEST(Cp437ToUtf8, ShowsEveryByteAsItsGlyph) {
  // Control codes have pictures as well, so 0x0A and 0x0D show as glyphs and do not break the
  // line; zero shows as a blank.
  const std::pair<int, const char*> glyphs[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x02, "\u263B"}, {0x03, "\u2665"}, {0x07, "\u2022"},
      {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {0x20, " "},
      {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xA4, "\u00F1"},
      {0xB1, "\u2592"}, {0xC4, "\u2500"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& [code, glyph] : glyphs) EXPECT_EQ(Cp437ToUtf8(Char(code)), glyph) << "code " << code;
  EXPECT_EQ(Cp437ToUtf8("Vexlo 1.2 \xfe (c)"), "Vexlo 1.2 \u25A0 (c)");
}

}  // namespace

// ------------------------------------------------------------ Linux names (UTF-8)

// Upper-casing and showing a name byte by byte: a well-formed UTF-8
// character of several bytes stands for itself (its 0x84 is no code-page-437
// a umlaut) and shows as its code-page-437 glyph, or as the one placeholder
// 0xFE where code page 437 has none; every other byte is code page 437 as it
// always was.
TEST(LinuxNames, UpperCaseAndDisplayName) {
  struct Case {
    const char* name;
    std::string typed;
    std::string upper;  // UpperCase
    std::string shown;  // DisplayName(UpperCase), as the cells of the screen
  };
  // A sequence that is not well-formed falls back to single bytes, each folded by itself: in the
  // overlong C0 81 the first byte stays and 0x81 becomes 0x9A. Literals are split wherever the
  // next letter is a hex digit that the escape would swallow.
  const Case cases[] = {
      {"ascii", "pic.gif", "PIC.GIF", "PIC.GIF"},
      {"e acute", "caf\xC3\xA9.gif", "CAF\xC3\xA9.GIF", "CAF\x82.GIF"},
      {"A umlaut keeps its 0x84", "\xC3\x84.GIF", "\xC3\x84.GIF", "\x8E.GIF"},
      {"a umlaut is not upper-cased", "\xC3\xA4.gif", "\xC3\xA4.GIF", "\x84.GIF"},
      {"two words",
       "\xC3\x84rger \xC3\xBC"
       "ber.gif",
       "\xC3\x84RGER \xC3\xBC"
       "BER.GIF",
       "\x8ERGER \x81"
       "BER.GIF"},
      {"sharp s",
       "stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E",
       "STRA\xE1"
       "E"},
      {"no glyph: one placeholder a character", "\xE6\x97\xA5\xE6\x9C\xAC.gif", "\xE6\x97\xA5\xE6\x9C\xAC.GIF",
       "\xFE\xFE.GIF"},
      {"four bytes", "\xF0\x9F\x98\x80.gif", "\xF0\x9F\x98\x80.GIF", "\xFE.GIF"},
      {"lone cp437 u umlaut still folds", "\x81.gif", "\x9A.GIF", "\x9A.GIF"},
      {"lone continuation byte", "a\x84", "A\x8E", "A\x8E"},
      {"cut inside a character", "caf\xC3", "CAF\xC3", "CAF\xC3"},
      {"lead without its second byte", "\xC3.a", "\xC3.A", "\xC3.A"},
      {"overlong form is no character", "\xC0\x81", "\xC0\x9A", "\xC0\x9A"},
      {"surrogate is no character", "\xED\xA0\x81", "\xED\xA0\x9A", "\xED\xA0\x9A"},
      {"beyond Unicode is no character", "\xF4\x90\x80\x81", "\xF4\x90\x80\x9A", "\xF4\x90\x80\x9A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.typed), c.upper) << c.name;
    // DisplayName gets the expected capitals, not the result of UpperCase, so a failure in one
    // does not spread to the other.
    EXPECT_EQ(DisplayName(c.upper), c.shown) << c.name;
  }
  // The ASCII variant leaves the lone 0x81 alone, which UpperCase would turn into 0x9A.
  EXPECT_EQ(UpperCaseAscii("caf\xC3\xA9 \x81.gif"), "CAF\xC3\xA9 \x81.GIF");
  // The whole way to the screen and back: C3 A9 becomes the single cell 0x82, which is written out
  // as C3 A9 again.
  EXPECT_EQ(Cp437ToUtf8(DisplayName(UpperCase("caf\xC3\xA9.gif"))), "CAF\xC3\xA9.GIF");
}

// Every glyph that code page 437 has above ASCII comes back as its cell, so
// the screen shows the character itself.
TEST(LinuxNames, EveryGlyphOfCodePage437ShowsAsItsCell) {
  for (int cell = 0x80; cell < 256; ++cell) {
    std::string utf8 = Cp437ToUtf8(Char(cell));
    // Characters above ASCII take at least two bytes in UTF-8; a shorter text would mean that the
    // cell was passed through or lost, and the next checks would say nothing.
    ASSERT_GE(utf8.size(), 2u) << cell;
    EXPECT_EQ(MultiByteCharLength(utf8, 0), utf8.size()) << cell;
    // Even 0xFF must survive: it goes out as the no-break space U+00A0 and has to return as 0xFF,
    // not as the plain blank 0x20.
    EXPECT_EQ(CharCode(DisplayName(utf8)), cell) << cell;
  }
}
