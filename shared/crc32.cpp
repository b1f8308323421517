// The CRC-32 register update, its text form and the parser back to a number.
#include "crc32.h"

#include <array>
#include <bit>
#include <cstring>

#include "crc32_fold.h"
#include "crc32_methods.h"

namespace {

// The method chosen once, on the first update.
CrcMethod DetectFastestMethod() {
  if (Crc32Vpclmul512Available()) return CrcMethod::Vpclmul512;
  if (Crc32VpclmulAvailable()) return CrcMethod::Vpclmul;
  if (Crc32PclmulAvailable()) return CrcMethod::Pclmul;
  return CrcMethod::Slicing;
}

// The value of each byte as a hexadecimal digit; any other byte of a damaged
// field counts as 0. A table, because the log converter parses millions of
// fields whose digits follow no pattern a branch predictor could learn.
constexpr std::array<uint8_t, 256> hexDigitTable = [] {
  std::array<uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
  return table;
}();

int HexDigitValue(char c) { return hexDigitTable[static_cast<unsigned char>(c)]; }

// Bit 7 of each byte of the result: set where the byte of x, itself below
// 0x80, lies in [low, high]. No sum carries into the next byte.
constexpr uint64_t byteOnes = 0x0101010101010101;
constexpr uint64_t byteHighBits = 0x8080808080808080;
constexpr uint64_t BytesInRange(uint64_t x, uint64_t low, uint64_t high) {
  return (x + (0x80 - low) * byteOnes) & ~(x + (0x7F - high) * byteOnes) & byteHighBits;
}

// True when all eight characters are hexadecimal digits, tested at once:
// the parser meets millions of fields, nearly all of them clean.
bool EightHexDigits(const char* text) {
  uint64_t x;
  std::memcpy(&x, text, 8);
  if (x & byteHighBits) return false;
  uint64_t digits = BytesInRange(x, '0', '9');
  uint64_t letters = BytesInRange(x | 0x20 * byteOnes, 'a', 'f');  // either case
  return (digits | letters) == byteHighBits;
}

// All eight digits at once: a digit's low four bits are its value, plus 9
// for a letter (bit 6 set); then the nibbles are packed, first digit highest.
uint32_t EightDigitValue(const char* text) {
  uint64_t x;
  std::memcpy(&x, text, 8);
  uint64_t nibbles = (x & 0x0F0F0F0F0F0F0F0F) + ((x >> 6) & 0x0101010101010101) * 9;
  nibbles = __builtin_bswap64(nibbles);  // byte k now holds the digit worth 16^k
  uint64_t pairs = (nibbles | (nibbles >> 4)) & 0x00FF00FF00FF00FF;
  uint64_t quads = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFF;
  return static_cast<uint32_t>(quads | (quads >> 16));
}

}  // namespace

bool CrcMethodAvailable(CrcMethod method) {
  switch (method) {
    case CrcMethod::Bytewise:
    case CrcMethod::Slicing: return true;
    case CrcMethod::Pclmul: return Crc32PclmulAvailable();
    case CrcMethod::Vpclmul: return Crc32VpclmulAvailable();
    case CrcMethod::Vpclmul512: return Crc32Vpclmul512Available();
  }
  return false;
}

CrcMethod FastestCrcMethod() {
  static const CrcMethod fastest = DetectFastestMethod();
  return fastest;
}

uint32_t Crc32UpdateWith(CrcMethod method, const void* data, size_t length, uint32_t crc) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (length == 0) return crc;
  if (!CrcMethodAvailable(method)) method = CrcMethod::Slicing;
  switch (method) {
    case CrcMethod::Bytewise: return Crc32Bytewise(bytes, length, crc);
    case CrcMethod::Slicing: return Crc32Slicing(bytes, length, crc);
    case CrcMethod::Pclmul: return Crc32Pclmul(bytes, length, crc);
    case CrcMethod::Vpclmul: return Crc32Vpclmul(bytes, length, crc);
    case CrcMethod::Vpclmul512: return Crc32Vpclmul512(bytes, length, crc);
  }
  return Crc32Slicing(bytes, length, crc);
}

uint32_t Crc32Update(const void* data, size_t length, uint32_t crc) {
  return Crc32UpdateWith(FastestCrcMethod(), data, length, crc);
}

bool IsCrcText(std::string_view text) { return text.size() == 8 && EightHexDigits(text.data()); }

uint32_t Crc32Update(const Text& buffer, uint32_t crc) { return Crc32Update(buffer.data(), buffer.size(), crc); }

Text CrcText(uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  Text text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = digits[value & 0xF];
  return text;
}

// The tester's field holds exactly eight digits. Lower-case digits are read
// like upper-case ones; any other character counts as 0, a longer text is
// read up to its eighth character and a shorter one as far as it goes.
uint32_t HexTextToLong(std::string_view text) {
  if (!text.empty() && text[0] == '-') return 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() >= 8 && EightHexDigits(text.data())) return EightDigitValue(text.data());
  }
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && i < 8; ++i) value = value << 4 | HexDigitValue(text[i]);
  return value;
}
