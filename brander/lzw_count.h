// Counting the pixels an image's LZW codes make, without storing any of
// them: only the length of each table entry's string is kept, so an image
// of 65535 x 65535 pixels costs the same memory as one of 1 x 1.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// --- One image's LZW data -------------------------------------------------

constexpr int lzwLargestCode = 4095;

// The low 64 bits of the eight bytes at `at`, the first one lowest: the
// code bits of LZW data, as the counter and the picture decoder take them.
inline uint64_t LoadCodeBits(const unsigned char* at) {
  uint64_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// How the counting of one image's codes ended.
enum class LzwEnd : uint8_t {
  MoreData,     // every code so far was good; the image wants more data
  Full,         // the image has width x height pixels (what follows is not read)
  EndCode,      // the end code came before the image was full
  InvalidCode,  // a code above the next free entry, or equal to it with no string before
};

// The counting of one image, carried from one piece of its data to the
// next. Only each table entry's string length is kept, so the memory does
// not depend on the image's size.
struct LzwCounter {
  uint64_t wanted = 0;  // width x height
  uint64_t pixels = 0;  // made so far
  uint64_t bits = 0;    // bits read from the data and not yet taken as codes
  int bitCount = 0;
  int clearCode = 0;
  int width = 0;           // the code width now
  int nextFree = 0;        // the next free table entry (4096 with a full table)
  int previousLength = 0;  // the string length of the code before; 0 right after a clear
  int64_t badByte = 0;     // with InvalidCode: the offset, in the last piece, of the byte where the code ends
  // Each entry's string length, and a spare entry that a full table's
  // stores go to.
  uint16_t lengths[lzwLargestCode + 2];
};

// Starts the count of an image of `wanted` pixels whose minimum code size is
// 2..8; the data begins as right after a clear code.
void StartLzwCount(LzwCounter& counter, int minCodeSize, uint64_t wanted);
// Takes the codes of the next `size` bytes of the image's data (one
// sub-block's, or any piece). Returns MoreData when it needs more, else how
// the image ended; after Full, EndCode or InvalidCode it takes nothing more.
LzwEnd CountLzwCodes(LzwCounter& counter, const unsigned char* data, int64_t size);
