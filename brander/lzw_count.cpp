// The LZW counter: the codes of one image, taken from its data in pieces
// that may end anywhere, and the pixels they make counted.
#include "lzw_count.h"

#include <bit>
#include <cstring>

namespace {

// --- Counting codes ---------------------------------------------------------

// The low 64 bits of the eight bytes at `at`, the first one lowest.
inline uint64_t Load64(const unsigned char* at) {
  uint64_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

}  // namespace

void StartLzwCount(LzwCounter& counter, int minCodeSize, uint64_t wanted) {
  counter.wanted = wanted;
  counter.pixels = 0;
  counter.bits = 0;
  counter.bitCount = 0;
  counter.clearCode = 1 << minCodeSize;
  counter.width = minCodeSize + 1;
  counter.nextFree = counter.clearCode + 2;
  counter.previous = -1;
  counter.badByte = 0;
  // Each literal is a string of one; the clear and end codes make none,
  // which marks them for the loop below.
  for (int code = 0; code < counter.clearCode; ++code) counter.lengths[code] = 1;
  counter.lengths[counter.clearCode] = 0;
  counter.lengths[counter.clearCode + 1] = 0;
}

// The loop keeps the counter's fields in locals and writes them back
// wherever it returns.
LzwEnd CountLzwCodes(LzwCounter& counter, const unsigned char* data, int64_t size) {
  const unsigned char* const start = data;
  const unsigned char* const end = data + size;
  uint64_t bits = counter.bits;
  int bitCount = counter.bitCount;
  int width = counter.width;
  int nextFree = counter.nextFree;
  int previous = counter.previous;
  uint64_t pixels = counter.pixels;
  const uint64_t wanted = counter.wanted;
  const int clearCode = counter.clearCode;
  const int firstWidth = std::countr_zero(static_cast<unsigned>(clearCode)) + 1;
  uint16_t* const lengths = counter.lengths;
  uint64_t mask = (uint64_t{1} << width) - 1;
  LzwEnd ending = LzwEnd::MoreData;

  for (;;) {
    if (bitCount < width) {
      if (end - data >= 8) {
        // Eight bytes at once; the bits above bitCount are those of the
        // bytes not yet counted in, which the next load ORs in again alike.
        bits |= Load64(data) << bitCount;
        int taken = (63 - bitCount) >> 3;
        data += taken;
        bitCount += taken * 8;
      } else {
        while (bitCount < width && data < end) {
          bits |= uint64_t{*data++} << bitCount;
          bitCount += 8;
        }
        if (bitCount < width) break;
      }
    }
    const int code = static_cast<int>(bits & mask);
    bits >>= width;
    bitCount -= width;
    int length;
    if (code < nextFree) {
      length = lengths[code];
      if (length == 0) [[unlikely]] {
        if (code == clearCode) {
          width = firstWidth;
          mask = (uint64_t{1} << width) - 1;
          nextFree = clearCode + 2;
          previous = -1;
          continue;
        }
        ending = LzwEnd::EndCode;
        break;
      }
    } else if (code == nextFree && previous >= 0) {
      // KwKwK: the string before and its own first character.
      length = lengths[previous] + 1;
    } else {
      ending = LzwEnd::InvalidCode;
      counter.badByte = ((data - start) * 8 - bitCount - 1) >> 3;
      break;
    }
    if (previous >= 0 && nextFree <= lzwLargestCode) {
      lengths[nextFree] = static_cast<uint16_t>(lengths[previous] + 1);
      ++nextFree;
      if (nextFree == (1 << width) && width < 12) {
        ++width;
        mask = (uint64_t{1} << width) - 1;
      }
    }
    previous = code;
    pixels += static_cast<uint64_t>(length);
    if (pixels >= wanted) {
      ending = LzwEnd::Full;
      break;
    }
  }
  // Bits above bitCount belong to bytes not counted in; a later piece brings
  // its own.
  counter.bits = bitCount > 0 ? bits & ((uint64_t{1} << bitCount) - 1) : 0;
  counter.bitCount = bitCount;
  counter.width = width;
  counter.nextFree = nextFree;
  counter.previous = previous;
  counter.pixels = pixels;
  return ending;
}
