// Placeholder until the CRC lands.
#include "crc32.h"

uint32_t Crc32Update(const void*, size_t, uint32_t crc) { return crc; }
uint32_t Crc32Update(const Text& buffer, uint32_t crc) { return Crc32Update(buffer.data(), buffer.size(), crc); }
Text CrcText(uint32_t) { return "00000000"; }
Text FileCrcText(const Text&) { return "FFFFFFFF"; }
uint32_t HexTextToLong(const Text&) { return 0; }
