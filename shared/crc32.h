// The CRC-32 of IEEE 802.3 (as in ZIP, PNG and zlib) and its eight-digit text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text.h"

// The register after feeding the bytes into crc (not inverted on either side).
uint32_t Crc32Update(const void* data, size_t length, uint32_t crc);
uint32_t Crc32Update(const Text& buffer, uint32_t crc);
// Eight upper-case hexadecimal digits with leading zeros.
Text CrcText(uint32_t value);
// The value of an eight-digit hexadecimal text; 0 when it starts with "-".
uint32_t HexTextToLong(std::string_view text);
// True when the text is eight hexadecimal digits, of either case (the eight
// bytes are tested at once: the log converter looks at millions).
bool IsCrcText(std::string_view text);

// The ways the register can be computed; every one gives the same register.
// Crc32Update picks the fastest one the processor has; tests and benchmarks
// name one to check or time it.
enum class CrcMethod {
  Bytewise,    // one table look-up per byte
  Slicing,     // sixteen tables, sixteen bytes per step
  Pclmul,      // carry-less multiply folding, 128-bit registers
  Vpclmul,     // the same on 256-bit registers
  Vpclmul512,  // and on 512-bit ones
};
// True when this processor (and this build) can run the method.
bool CrcMethodAvailable(CrcMethod method);
// The method Crc32Update uses here.
CrcMethod FastestCrcMethod();
// The update by the given method; an unavailable method falls back to Slicing.
uint32_t Crc32UpdateWith(CrcMethod method, const void* data, size_t length, uint32_t crc);
