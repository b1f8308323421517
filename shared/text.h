// Text and number conversions that every program uses.
//
// A Text is a byte string of code-page-437 characters. Positions are 1-based.
// Errors of the failure table (5 argument out of range, 6 overflow) end the
// run through RunError (program.h).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Text = std::string;

Text Left(const Text& s, int64_t n);
Text Right(const Text& s, int64_t n);
Text Mid(const Text& s, int64_t p);
Text Mid(const Text& s, int64_t p, int64_t n);
// Position of pattern in s at or after start; 0 when none.
int64_t Find(int64_t start, const Text& s, const Text& pattern);
Text TextBeforeAny(const Text& s, const Text& set);
Text ReplaceAll(const Text& s, const Text& pattern, const Text& replacement);
Text RemoveAll(const Text& s, const Text& pattern);
Text TrimLeft(const Text& s);
Text TrimRight(const Text& s);
Text TrimRightPattern(const Text& s, const Text& pattern);
// The parts of s between blanks, in order; runs of blanks separate like one.
std::vector<Text> SplitAtBlanks(const Text& s);
// The length (2 to 4) of the well-formed UTF-8 character of several bytes
// that starts at s[at], or 0 (an ASCII byte, or a byte that is not part of
// such a character).
size_t MultiByteCharLength(const Text& s, size_t at);
// a-z and the seven accented letters of code page 437 to capitals. The bytes
// of a UTF-8 character of several bytes (a Linux name) stand for themselves;
// only the other bytes are code-page-437 letters.
Text UpperCase(const Text& s);
// Only a-z to capitals; every other byte as it is.
Text UpperCaseAscii(const Text& s);
// The folder part of a name as the program holds it (up to its last "/" or
// "\"; "/" for a name in the root), or "" for a name in the current folder.
Text FolderPartOf(const Text& name);
// A file name as the screen shows it (the screen holds code page 437 cells):
// a UTF-8 character of several bytes as the one cell of its glyph, or as
// the cell 0xFE when code page 437 has none; every other byte as it is.
Text DisplayName(const Text& name);
Text Blanks(int64_t n);
Text Repeat(int64_t n, int code);
Text Char(int code);
// Code of the first character; an empty text is error 5.
int CharCode(const Text& s);
// Code of the first character, or -1 for an empty text.
int CharCodeOrMinus(const Text& s);

// True for a key text of exactly one character with code 32 to 126.
bool IsPrintable(const Text& key);
// True when the name holds a "*" or "?".
bool HasWildcards(const Text& name);

// "-" or one blank, then up to 15 significant digits; no trailing blank.
Text NumberText(double value);
// A 16-bit value in upper-case hexadecimal without leading zeros.
Text HexText(int64_t value);
// The numeric value at the start of the text; 0 when it does not start with a number.
double TextToNumber(const Text& s);
// The value laid out by a numeric mask ("####", "###.##", "x####" ...).
Text FormatNumber(const Text& mask, double value);

// Little-endian byte packing.
Text PackWord(uint16_t value);
Text PackLong(uint32_t value);
// The four bytes of PackLong written at `at`, for records laid out in place
// (inline: the log converter lays out millions of them).
inline void PackLongInto(char* at, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, 4);
  } else {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
  }
}
// The 16- or 32-bit value of the bytes at 0-based offset `at` of s.
uint16_t UnpackWord(const Text& s, size_t at = 0);
uint32_t UnpackLong(const Text& s, size_t at = 0);

// Code-page-437 text as UTF-8, control codes as their glyphs (0 as a blank).
std::string Cp437ToUtf8(const Text& s);
