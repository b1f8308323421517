// Text and number conversions: the string table, number texts, numeric
// masks, parsing numbers, byte packing and the code-page-437 glyphs.
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dos_errors.h"
#include "program.h"

namespace {

// Where these conversions fail: each place its own number after "pgm-ctr:".
constexpr int atLeft = 250;
constexpr int atRight = 251;
constexpr int atMid = 252;
// The two forms of Mid fail under separate numbers, so the number tells which of them was called.
constexpr int atMidLength = 253;
constexpr int atFind = 254;
constexpr int atBlanks = 255;
constexpr int atRepeat = 256;
constexpr int atChar = 257;
constexpr int atCharCode = 258;
constexpr int atDecimalOf = 259;
constexpr int atHexText = 260;
constexpr int atPrefixedNumber = 261;
constexpr int atTextToNumber = 262;
constexpr int atUnpackWord = 263;
constexpr int atUnpackLong = 264;

}  // namespace

// ---------------------------------------------------------------- texts

Text Left(const Text& s, int64_t n) {
  // The check has to come before the cast: a negative n turned into size_t is a huge count, and
  // substr would then return the whole text.
  if (n < 0) RunError(errorBadArgument, atLeft);
  return s.substr(0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size()))));
}

Text Right(const Text& s, int64_t n) {
  if (n < 0) RunError(errorBadArgument, atRight);
  int64_t length = static_cast<int64_t>(s.size());
  // An n beyond the length gives the whole text, and leaving here keeps length - n from going
  // below zero.
  if (n >= length) return s;
  return s.substr(static_cast<size_t>(length - n));
}

Text Mid(const Text& s, int64_t p) {
  if (p < 1) RunError(errorBadArgument, atMid);
  // A start past the end is an empty text and no error. Without this line substr would throw as
  // soon as p - 1 exceeds the length.
  if (p > static_cast<int64_t>(s.size())) return Text();
  return s.substr(static_cast<size_t>(p - 1));
}

Text Mid(const Text& s, int64_t p, int64_t n) {
  if (p < 1 || n < 0) RunError(errorBadArgument, atMidLength);
  if (p > static_cast<int64_t>(s.size())) return Text();
  // substr stops at the end of the text, so n may ask for more than is left: Mid("ABC", 2, 10) is
  // "BC".
  return s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n));
}

int64_t Find(int64_t start, const Text& s, const Text& pattern) {
  if (start < 1) RunError(errorBadArgument, atFind);
  if (s.empty() || start > static_cast<int64_t>(s.size())) return 0;
  // An empty pattern is found where the search starts, but only inside the text: the line above
  // has already answered 0 for an empty s or a start past its end.
  if (pattern.empty()) return start;
  // The search runs on 0-based offsets: Find(2, "ABAB", "AB") looks from offset 1, meets the
  // pattern at offset 2 and returns 3.
  size_t at = s.find(pattern, static_cast<size_t>(start - 1));
  return at == Text::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Cuts s before the first byte that is in `set`. When none of them occurs, or `set` is empty, s
// comes back whole.
Text TextBeforeAny(const Text& s, const Text& set) {
  size_t at = s.find_first_of(set);
  return at == Text::npos ? s : s.substr(0, at);
}

Text ReplaceAll(const Text& s, const Text& pattern, const Text& replacement) {
  // An empty pattern occurs nowhere; replacing it would never end.
  if (pattern.empty()) return s;
  Text result;
  size_t from = 0;
  // The search goes on in s behind the last match, not in the result, so inserted text is never
  // replaced again: "aaa" with "aa" replaced by "a" gives "aa".
  for (size_t at = s.find(pattern); at != Text::npos; at = s.find(pattern, from)) {
    result.append(s, from, at - from);
    result += replacement;
    from = at + pattern.size();
  }
  result.append(s, from, Text::npos);
  return result;
}

Text RemoveAll(const Text& s, const Text& pattern) { return ReplaceAll(s, pattern, Text()); }

Text TrimLeft(const Text& s) {
  // Only the blank (code 32) is trimmed, here and in TrimRight; tabs and line ends stay. A text of
  // blanks alone becomes empty.
  size_t at = s.find_first_not_of(' ');
  return at == Text::npos ? Text() : s.substr(at);
}

Text TrimRight(const Text& s) {
  size_t at = s.find_last_not_of(' ');
  return at == Text::npos ? Text() : s.substr(0, at + 1);
}

std::vector<Text> SplitAtBlanks(const Text& s) {
  std::vector<Text> parts;
  size_t at = 0;
  while (at < s.size()) {
    size_t start = s.find_first_not_of(' ', at);
    // Only blanks are left, so trailing blanks add no empty part; an empty or all-blank text gives
    // an empty list.
    if (start == Text::npos) break;
    size_t end = s.find(' ', start);
    if (end == Text::npos) end = s.size();
    parts.push_back(s.substr(start, end - start));
    at = end;
  }
  return parts;
}

// Takes whole copies of the pattern off the end for as long as one is there: "ababa" without "ba"
// shrinks to "aba", then to "a". The length test in the loop keeps the subtraction from wrapping
// below zero.
Text TrimRightPattern(const Text& s, const Text& pattern) {
  if (pattern.empty()) return s;
  size_t end = s.size();
  while (end >= pattern.size() && s.compare(end - pattern.size(), pattern.size(), pattern) == 0) end -= pattern.size();
  return s.substr(0, end);
}

namespace {

// Works on an unsigned byte, since the accented letters lie above 0x7F and would be negative in a
// signed char, matching no case.
unsigned char UpperCaseOf(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case 0x81: return 0x9A;  // u umlaut
    case 0x82: return 0x90;  // e acute
    case 0x84: return 0x8E;  // a umlaut
    case 0x86: return 0x8F;  // a ring
    case 0x87: return 0x80;  // c cedilla
    case 0x94: return 0x99;  // o umlaut
    case 0xA4: return 0xA5;  // n tilde
    default: return c;
  }
}

}  // namespace

// The lead byte sets three things: the length, the first bits of the code point and the smallest
// code point that needs this length. Each further byte adds six bits. For E2 82 AC the code goes
// 0x02, 0x82, 0x20AC; that is at least 0x800, so the result is 3.
size_t MultiByteCharLength(const Text& s, size_t at) {
  if (at >= s.size()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  // C0 and C1 could only start overlong forms, and bytes from F5 up only code points beyond
  // 0x10FFFF, so neither counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A character cut off by the end of the text does not count, and the loop below may then read
  // all its bytes without a bounds check.
  if (s.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, the surrogates and code points beyond Unicode are no characters.
  if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

Text UpperCase(const Text& s) {
  Text result = s;
  for (size_t at = 0; at < result.size();) {
    // A character of several bytes stands for itself: its bytes are no
    // code-page-437 letters ("\xC3\x84", A with umlaut, keeps its 0x84).
    if (size_t length = MultiByteCharLength(result, at)) {
      at += length;
      continue;
    }
    result[at] = static_cast<char>(UpperCaseOf(static_cast<unsigned char>(result[at])));
    ++at;
  }
  return result;
}

// Can be used on UTF-8 as well: the bytes of its longer characters are all 0x80 or above and so
// never fall within a-z.
Text UpperCaseAscii(const Text& s) {
  Text result = s;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

Text Blanks(int64_t n) {
  if (n < 0) RunError(errorBadArgument, atBlanks);
  return Text(static_cast<size_t>(n), ' ');
}

Text Repeat(int64_t n, int code) {
  // The code must fit one byte; the cast to char would otherwise drop its upper bits and repeat a
  // different character.
  if (n < 0 || code < 0 || code > 255) RunError(errorBadArgument, atRepeat);
  return Text(static_cast<size_t>(n), static_cast<char>(code));
}

Text Char(int code) {
  if (code < 0 || code > 255) RunError(errorBadArgument, atChar);
  return Text(1, static_cast<char>(code));
}

int CharCode(const Text& s) {
  if (s.empty()) RunError(errorBadArgument, atCharCode);
  // The cast through unsigned char gives codes 128 to 255 for the upper half of the code page even
  // where char is signed.
  return static_cast<unsigned char>(s[0]);
}

// The same cast as in CharCode keeps -1 free for the empty text: byte 0xFF is 255 and cannot be
// mistaken for it.
int CharCodeOrMinus(const Text& s) { return s.empty() ? -1 : static_cast<unsigned char>(s[0]); }

bool IsPrintable(const Text& key) {
  return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 && static_cast<unsigned char>(key[0]) <= 126;
}

bool HasWildcards(const Text& name) { return name.find_first_of("*?") != Text::npos; }

// ---------------------------------------------------------------- numbers

namespace {

// A double carries 15 decimal digits reliably. Rounding to that many hides the binary remainder,
// so 0.1 + 0.2 prints as 0.3; NumberText also uses it as the limit of its plain form.
constexpr int significantDigits = 15;

// A value as decimal digits: |value| = 0.d1d2d3... * 10^pointAt.
// digits has no leading or trailing zeros; empty for zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  // Where the point stands relative to the first digit: 123.45 is "12345" with pointAt 3, and
  // 0.00123 is "123" with pointAt -2.
  int pointAt = 0;
};

// Rounds the digit string half away from zero so that it keeps `keep` digits
// (keep may be 0 or negative: the value then rounds to 0 or to one unit).
void RoundDigits(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  // The first dropped place is then a zero in front of the digits, so nothing can round up: 0.04
  // to no decimal places has pointAt -1 and keep -1, and becomes zero.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  // The first dropped digit alone decides. With keep 0 it is the leading digit: 0.6 rounds up to 1
  // and 0.4 to nothing.
  bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      // The carry ran through every kept digit, or none was kept. For 9.96 with keep 2, "99" turns
      // into "00", then "100" with pointAt 2; dropping the trailing zeros leaves "1", which is 10.
      d.digits.insert(d.digits.begin(), '1');
      ++d.pointAt;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.pointAt = 0;
}

// The value's decimal digits, rounded half away from zero to 15 significant
// digits. Infinite and undefined values are an overflow.
Decimal DecimalOf(double value) {
  // This must come first: the printed form of an infinite or undefined value has no exponent for
  // the parsing below to find.
  if (!std::isfinite(value)) RunError(errorOverflow, atDecimalOf);
  Decimal d;
  // A negative zero counts as plain zero, so it gets no minus sign.
  d.negative = std::signbit(value) && value != 0;
  if (value == 0) return d;
  // Enough digits that the rounding below sees the true value's digits.
  char buffer[64];
  // The form is one digit, the point, 30 digits and the exponent. 123.45 prints as 1.2345...e+02:
  // the digits without the point start "12345", and the exponent 2 plus 1 gives pointAt 3.
  std::snprintf(buffer, sizeof buffer, "%.30e", std::fabs(value));
  std::string text = buffer;
  size_t e = text.find('e');
  d.digits = text.substr(0, 1) + text.substr(2, e - 2);
  d.pointAt = std::stoi(text.substr(e + 1)) + 1;
  // This step also strips the trailing zeros that Decimal promises not to have; it does so for
  // each value because 31 digits are always more than 15.
  RoundDigits(d, significantDigits);
  return d;
}

// A place outside the stored digits is a zero. That supplies both the last zeros of 1200 ("12",
// pointAt 4) and the first ones after the point of 0.0012 ("12", pointAt -2).
Text DigitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? Text(1, d.digits[static_cast<size_t>(index)])
                                                                 : Text("0");
}

// The digits before the decimal point ("" when the value is below 1).
Text IntegerDigits(const Decimal& d) {
  Text result;
  for (int i = 0; i < d.pointAt; ++i) result += DigitAt(d, i);
  return result;
}

Text FractionDigits(const Decimal& d, int count) {
  Text result;
  // The index starts below zero for values under 0.1, where DigitAt fills in the zeros after the
  // point.
  for (int i = 0; i < count; ++i) result += DigitAt(d, d.pointAt + i);
  return result;
}

// Values that would need more than 15 digits in the plain form.
Text ExponentForm(const Decimal& d) {
  Text mantissa = d.digits.substr(0, 1);
  if (d.digits.size() > 1) mantissa += "." + d.digits.substr(1);
  // pointAt counts from a point before the first digit, while the mantissa has its point after
  // that digit, hence one less. 1.5e-20 has pointAt -19 and prints as "1.5E-20". The exponent has
  // at least two digits.
  int exponent = d.pointAt - 1;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return mantissa + buffer;
}

}  // namespace

Text NumberText(double value) {
  // Counters and sizes are whole numbers: their digits need no rounding.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    // Below 1e15 a whole number fits int64_t and has at most 15 digits, so this agrees with the
    // rounding path. Negative zero comes out as " 0", since it is not less than zero.
    Text digits = std::to_string(static_cast<int64_t>(std::fabs(value)));
    return (value < 0 ? "-" : " ") + digits;
  }
  Decimal d = DecimalOf(value);
  Text sign = d.negative ? "-" : " ";
  if (d.digits.empty()) return " 0";
  int count = static_cast<int>(d.digits.size());
  // For a small value, count - pointAt is the number of places after the point. 0.001 needs 1 + 2
  // = 3 and stays plain; 1.5e-15 ("15", pointAt -14) needs 16 and takes the exponent form, as does
  // 1e15 with its 16 digits.
  if (d.pointAt > significantDigits || (d.pointAt <= 0 && count - d.pointAt > significantDigits))
    return sign + ExponentForm(d);
  // A fraction can vanish in the rounding: 123456789012345.5 becomes the 15 digits of
  // 123456789012346 and is printed without a point.
  if (d.pointAt >= count) return sign + IntegerDigits(d);
  Text whole = IntegerDigits(d);
  return sign + (whole.empty() ? Text("0") : whole) + "." + FractionDigits(d, count - d.pointAt);
}

Text HexText(int64_t value) {
  // Both readings of 16 bits are accepted, so -1 and 65535 each give "FFFF".
  if (value < -32768 || value > 65535) RunError(errorOverflow, atHexText);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value & 0xFFFF));
  return buffer;
}

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Larger than every base, so that BasedNumber stops at the first character that is no digit.
  return 99;
}

// "&H1F", "&O17", "&Q17", "&B101": an integer in the given base. Up to 16
// bits reads as a signed 16-bit value, up to 32 bits as a signed 32-bit one;
// more is an overflow.
double BasedNumber(const Text& s, size_t at) {
  // Without a letter after the "&" the digits are octal: "&17" is 15.
  int base = 8;
  char letter = at < s.size() ? static_cast<char>(UpperCaseOf(static_cast<unsigned char>(s[at]))) : '\0';
  if (letter == 'H') base = 16;
  if (letter == 'B') base = 2;
  if (letter == 'H' || letter == 'O' || letter == 'Q' || letter == 'B') ++at;
  uint64_t value = 0;
  for (; at < s.size() && DigitValue(s[at]) < base; ++at) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(s[at]));
    // Tested after each digit, so the value is below 2^32 before the next multiplication and the
    // 64-bit sum cannot wrap, however long the text is.
    if (value > 0xFFFFFFFFull) RunError(errorOverflow, atPrefixedNumber);
  }
  // The size of the value decides the sign, not the number of digits written: "&HFFFF" and
  // "&H0000FFFF" are both -1, while "&H10000" is 65536.
  if (value <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(value));
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool IsDigit(const Text& s, size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; }

}  // namespace

double TextToNumber(const Text& s) {
  size_t at = 0;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n')) ++at;
  // A based number takes no sign before its "&": "-&H10" goes on to the decimal path, finds no
  // digit and gives 0.
  if (at < s.size() && s[at] == '&') return BasedNumber(s, at + 1);

  // Copy the part that forms a number into a plain C form and let strtod read it.
  std::string number;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) number += s[at++];
  size_t digitsStart = at;
  while (IsDigit(s, at)) number += s[at++];
  // Digits on either side of the point are enough, so "5." and ".5" are numbers, while a sign or a
  // point alone gives 0.
  bool anyDigit = at > digitsStart;
  if (at < s.size() && s[at] == '.') {
    number += s[at++];
    size_t fractionStart = at;
    while (IsDigit(s, at)) number += s[at++];
    anyDigit = anyDigit || at > fractionStart;
  }
  if (!anyDigit) return 0;
  if (at < s.size() && (s[at] == 'E' || s[at] == 'e' || s[at] == 'D' || s[at] == 'd')) {
    // The exponent is read ahead under its own index and joined only when a digit follows. "2E"
    // and "2E+" therefore read as 2, and "1D3" as 1000, since D is rewritten as the "e" that
    // strtod knows.
    size_t mark = at + 1;
    std::string exponent = "e";
    if (mark < s.size() && (s[mark] == '+' || s[mark] == '-')) exponent += s[mark++];
    if (IsDigit(s, mark)) {
      while (IsDigit(s, mark)) exponent += s[mark++];
      number += exponent;
    }
  }
  double value = std::strtod(number.c_str(), nullptr);
  // strtod answers a value too large for a double, such as "1E999", with infinity.
  if (!std::isfinite(value)) RunError(errorOverflow, atTextToNumber);
  return value;
}

// ---------------------------------------------------------------- masks

namespace {

// The numeric field of a mask: its "#" positions before and after the point.
struct MaskField {
  int integerPlaces = 0;
  int fractionPlaces = 0;
  // Kept apart from fractionPlaces because a mask such as "###." has a point without places, and
  // the point is still printed.
  bool point = false;
};

bool StartsField(const Text& mask, size_t at) {
  if (mask[at] == '#') return true;
  // A point with no "#" behind it is ordinary text of the mask. Callers pass an `at` inside the
  // mask.
  return mask[at] == '.' && at + 1 < mask.size() && mask[at + 1] == '#';
}

// Reads the field at `at` and leaves `at` after it.
MaskField ReadField(const Text& mask, size_t& at) {
  MaskField field;
  while (at < mask.size() && mask[at] == '#') {
    ++field.integerPlaces;
    ++at;
  }
  if (at < mask.size() && mask[at] == '.') {
    field.point = true;
    ++at;
    while (at < mask.size() && mask[at] == '#') {
      ++field.fractionPlaces;
      ++at;
    }
  }
  return field;
}

Text FieldText(const MaskField& field, double value) {
  Decimal d = DecimalOf(value);
  // The places count from the point and keep from the first digit, hence the sum. Working on the
  // 15-digit form matters: 1.005 is stored slightly too low, but DecimalOf makes it "1005", so two
  // places give 1.01.
  RoundDigits(d, d.pointAt + field.fractionPlaces);
  // A negative value that rounds to zero loses its sign: -0.004 in "##.##" prints as " 0.00".
  bool negative = d.negative && !d.digits.empty();
  Text whole = IntegerDigits(d);
  Text fraction = field.point ? "." + FractionDigits(d, field.fractionPlaces) : Text();
  // A value below 1 shows its leading zero where the mask has room for it.
  if (whole.empty() && field.integerPlaces > (negative ? 1 : 0)) whole = "0";
  Text number = (negative ? "-" : "") + whole;
  // A number too wide for its field is shown in full behind a "%", not cut: 12345 in "###" gives
  // "%12345". The sign takes up one of the integer places.
  if (static_cast<int>(number.size()) > field.integerPlaces) return "%" + number + fraction;
  return Blanks(field.integerPlaces - static_cast<int64_t>(number.size())) + number + fraction;
}

}  // namespace

Text FormatNumber(const Text& mask, double value) {
  Text result;
  bool used = false;
  for (size_t at = 0; at < mask.size();) {
    // An underscore makes the next character literal, so "_#" prints "#" and starts no field. An
    // underscore at the very end prints itself.
    if (mask[at] == '_' && at + 1 < mask.size()) {
      result += mask[at + 1];
      at += 2;
    } else if (!used && StartsField(mask, at)) {
      // ReadField moves `at` past the field, which carries the loop forward; StartsField has made
      // sure there is at least one "#" to pass.
      result += FieldText(ReadField(mask, at), value);
      // Only the first field takes the value; later ones are copied as they stand: "## ##" with 5
      // gives " 5 ##".
      used = true;
    } else {
      result += mask[at++];
    }
  }
  return result;
}

// ---------------------------------------------------------------- bytes

Text PackWord(uint16_t value) { return Text{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

Text PackLong(uint32_t value) {
  // PackLongInto writes in place and does not grow the text, so the four bytes must exist first.
  Text bytes(4, '\0');
  PackLongInto(bytes.data(), value);
  return bytes;
}

uint16_t UnpackWord(const Text& s, size_t at) {
  // The first test keeps the unsigned subtraction from wrapping when the offset lies past the end.
  if (at > s.size() || s.size() - at < 2) RunError(errorBadArgument, atUnpackWord);
  // Without the unsigned casts a byte from 0x80 up could be negative and set all the upper bits of
  // the result.
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

uint32_t UnpackLong(const Text& s, size_t at) {
  // Checking all four bytes here makes a short text fail under this function's own number, before
  // UnpackWord could report its own.
  if (at > s.size() || s.size() - at < 4) RunError(errorBadArgument, atUnpackLong);
  return static_cast<uint32_t>(UnpackWord(s, at)) | (static_cast<uint32_t>(UnpackWord(s, at + 2)) << 16);
}

// ---------------------------------------------------------------- glyphs

namespace {

// Unicode code points of the 256 code-page-437 glyphs; 0 shows as a blank.
// clang-format off
constexpr char16_t cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

void AppendUtf8(std::string& out, char16_t code) {
  // A char16_t needs at most three bytes, so there is no four-byte branch. 0x00E9 becomes C3 A9,
  // and 0x2592 becomes E2 96 92.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string Cp437ToUtf8(const Text& s) {
  std::string out;
  out.reserve(s.size());
  // The index must be unsigned, as a signed char from 0x80 up would point before the table. A line
  // feed turns into the glyph of cell 0x0A, so s cannot carry line breaks through.
  for (char c : s) AppendUtf8(out, cp437[static_cast<unsigned char>(c)]);
  return out;
}

namespace {

constexpr char noGlyph = static_cast<char>(0xFE);

// The code point of the character of `length` bytes at s[at] (well-formed).
uint32_t CodePointAt(const Text& s, size_t at, size_t length) {
  // The shift leaves just the lead byte's share of the code point: 0x1F for two bytes, 0x0F for
  // three and 0x07 for four.
  uint32_t code = static_cast<unsigned char>(s[at]) & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  return code;
}

// The code-page-437 cell that shows the code point, or the placeholder.
char CellOf(uint32_t code) {
  for (int cell = 1; cell < 256; ++cell) {
    // The first matching cell wins. ASCII code points are ruled out, so the blank that stands for
    // cell 0 in the table is never an answer.
    if (cp437[cell] == code && code >= 0x80) return static_cast<char>(cell);
  }
  return noGlyph;
}

}  // namespace

Text FolderPartOf(const Text& name) {
  size_t cut = name.find_last_of("/\\");
  if (cut == Text::npos) return Text();
  // A separator at the front is the root itself and has to stay, or the name would look like one
  // in the current folder: "/A" gives "/", "/B/A" gives "/B".
  return cut == 0 ? name.substr(0, 1) : name.substr(0, cut);
}

Text DisplayName(const Text& name) {
  Text shown;
  shown.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    if (size_t length = MultiByteCharLength(name, at)) {
      // One cell for each character keeps the length equal to the columns on screen. The result is
      // for showing only: characters without a glyph all become the same cell, so the name cannot
      // be recovered from it.
      shown += CellOf(CodePointAt(name, at, length));
      at += length;
    } else {
      shown += name[at++];
    }
  }
  return shown;
}
