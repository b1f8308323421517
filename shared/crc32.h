// The CRC-32 of IEEE 802.3 (as in ZIP, PNG and zlib) and its eight-digit text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.h"

constexpr int64_t crcChunkSize = 16384;

// The register after feeding the bytes into crc (not inverted on either side).
uint32_t Crc32Update(const void* data, size_t length, uint32_t crc);
uint32_t Crc32Update(const Text& buffer, uint32_t crc);
// Eight upper-case hexadecimal digits with leading zeros.
Text CrcText(uint32_t value);
// The CRC text of the whole file, or "FFFFFFFF" when it does not exist.
Text FileCrcText(const Text& name);
// The value of an eight-digit hexadecimal text; 0 when it starts with "-".
uint32_t HexTextToLong(const Text& text);
