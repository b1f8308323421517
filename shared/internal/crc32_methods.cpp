// The table methods behind Crc32Update: one look-up per byte, and sixteen
// tables that take sixteen bytes a step.
#include "crc32_methods.h"

#include <array>

namespace {

constexpr uint32_t reflectedPolynomial = 0xEDB88320;

using CrcTable = std::array<uint32_t, 256>;

// Entry i: the register after shifting i through eight reflected steps.
constexpr CrcTable ByteTable() {
  CrcTable table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? reflectedPolynomial : 0);
    table[i] = crc;
  }
  return table;
}

// slicingTables[k][i]: the register after byte i followed by k zero bytes, so
// that sixteen bytes can be looked up independently and combined.
constexpr std::array<CrcTable, 16> SlicingTables() {
  std::array<CrcTable, 16> tables{};
  tables[0] = ByteTable();
  for (size_t k = 1; k < tables.size(); ++k)
    for (size_t i = 0; i < 256; ++i) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  return tables;
}

constexpr std::array<CrcTable, 16> slicingTables = SlicingTables();
constexpr const CrcTable& byteTable = slicingTables[0];

static_assert(byteTable[1] == 0x77073096 && byteTable[255] == 0x2D02EF8D);

// Four bytes as a little-endian word (one load on the usual machines).
inline uint32_t LoadWord(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t SliceWord(uint32_t word, int table) {
  return slicingTables[table][word & 0xFF] ^ slicingTables[table - 1][(word >> 8) & 0xFF] ^
         slicingTables[table - 2][(word >> 16) & 0xFF] ^ slicingTables[table - 3][word >> 24];
}

}  // namespace

uint32_t Crc32Bytewise(const unsigned char* data, size_t length, uint32_t crc) {
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ byteTable[(crc ^ data[i]) & 0xFF];
  return crc;
}

uint32_t Crc32Slicing(const unsigned char* data, size_t length, uint32_t crc) {
  while (length >= 16) {
    crc = SliceWord(LoadWord(data) ^ crc, 15) ^ SliceWord(LoadWord(data + 4), 11) ^ SliceWord(LoadWord(data + 8), 7) ^
          SliceWord(LoadWord(data + 12), 3);
    data += 16;
    length -= 16;
  }
  return Crc32Bytewise(data, length, crc);
}
