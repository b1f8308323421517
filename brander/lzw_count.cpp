// The LZW counter: the codes of one image, taken from its data in pieces
// that may end anywhere, and the pixels they make counted.
#include "lzw_count.h"

#include <bit>
#include <cstring>

// --- Counting codes ---------------------------------------------------------

void StartLzwCount(LzwCounter& counter, int minCodeSize, uint64_t wanted) {
  counter.wanted = wanted;
  counter.pixels = 0;
  counter.bits = 0;
  counter.bitCount = 0;
  counter.clearCode = 1 << minCodeSize;
  counter.width = minCodeSize + 1;
  counter.nextFree = counter.clearCode + 2;
  counter.previousLength = 0;
  counter.badByte = 0;
  // Each literal is a string of one; the clear and end codes make none,
  // which marks them for the loop below.
  for (int code = 0; code < counter.clearCode; ++code) counter.lengths[code] = 1;
  counter.lengths[counter.clearCode] = 0;
  counter.lengths[counter.clearCode + 1] = 0;
}

// The loop keeps the counter's fields in locals and writes them back
// wherever it returns. Each turn of the fast loop tops the bit buffer up to
// 56 bits or more from the next eight bytes, with no branch on how many it
// needs, and then takes four codes, 48 bits at most. Every code there has
// a code before it since the last clear: the first code after a clear
// (which adds no entry and may only be a literal, a clear or the end) is
// taken apart, so the loop needs no test for it; the four codes of a turn
// stop after it, as the clears before it may have used up the bits the
// turn made sure of (a sub-block may end in a run of clears).
LzwEnd CountLzwCodes(LzwCounter& counter, const unsigned char* data, int64_t size) {
  const unsigned char* const start = data;
  const unsigned char* const end = data + size;
  uint64_t bits = counter.bits;
  int bitCount = counter.bitCount;
  // Wide locals: they index the table, and are added to the pixels, with
  // no widening on the way.
  uint64_t width = static_cast<unsigned>(counter.width);
  uint64_t nextFree = static_cast<unsigned>(counter.nextFree);
  uint64_t previousLength = static_cast<unsigned>(counter.previousLength);
  // The pixels still wanted, counted down: the image is full at 0 or below.
  int64_t left = static_cast<int64_t>(counter.wanted - counter.pixels);
  const uint64_t clearCode = static_cast<unsigned>(counter.clearCode);
  const uint64_t firstWidth = std::countr_zero(clearCode) + 1;
  uint16_t* const lengths = counter.lengths;
  uint64_t mask = (uint64_t{1} << width) - 1;
  // The next free entry at which the width grows; none past 12 bits.
  auto growthAt = [](uint64_t w) -> uint64_t { return w < 12 ? uint64_t{1} << w : lzwLargestCode + 2; };
  uint64_t growAt = growthAt(width);
  LzwEnd ending = LzwEnd::MoreData;
  bool starved = false;  // the data ran out before a clear's first code

  auto invalid = [&] {
    ending = LzwEnd::InvalidCode;
    counter.badByte = ((data - start) * 8 - bitCount - 1) >> 3;
    return false;
  };
  // The bytes left, one at a time, as far as they fit.
  auto topUp = [&] {
    while (bitCount <= 56 && data < end) {
      bits |= uint64_t{*data++} << bitCount;
      bitCount += 8;
    }
  };
  // The codes right after a clear (or at the start), up to the first one
  // that makes pixels; false when the count ended, or when the data ran out
  // (`starved`, previousLength still 0).
  auto firstCode = [&]() __attribute__((always_inline)) {
    for (;;) {
      width = firstWidth;
      mask = (uint64_t{1} << width) - 1;
      growAt = growthAt(width);
      nextFree = clearCode + 2;
      previousLength = 0;
      topUp();
      if (bitCount < static_cast<int>(width)) {
        starved = true;
        return false;
      }
      const uint64_t code = bits & mask;
      bits >>= width;
      bitCount -= static_cast<int>(width);
      if (code == clearCode) continue;
      if (code == clearCode + 1) {
        ending = LzwEnd::EndCode;
        return false;
      }
      if (code > clearCode) return invalid();
      previousLength = 1;
      if (--left <= 0) {
        ending = LzwEnd::Full;
        return false;
      }
      return true;
    }
  };
  // Takes one code; false when the count has ended (`ending` says how), or
  // after a clear.
  auto take = [&]() __attribute__((always_inline)) {
    const uint64_t code = bits & mask;
    bits >>= width;
    bitCount -= static_cast<int>(width);
    uint64_t length;
    if (code < nextFree) [[likely]] {
      length = lengths[code];
      if (length == 0) [[unlikely]] {
        if (code == clearCode) {
          firstCode();
          return false;
        }
        ending = LzwEnd::EndCode;
        return false;
      }
    } else if (code == nextFree) {
      // KwKwK: the string before and its own first character.
      length = previousLength + 1;
    } else {
      return invalid();
    }
    // A full table adds nothing: its stores go to the spare entry past it.
    lengths[nextFree] = static_cast<uint16_t>(previousLength + 1);
    nextFree += nextFree <= lzwLargestCode ? 1 : 0;
    if (nextFree == growAt) [[unlikely]] {
      ++width;
      mask = (uint64_t{1} << width) - 1;
      growAt = growthAt(width);
    }
    previousLength = length;
    left -= static_cast<int64_t>(length);
    if (left <= 0) [[unlikely]] {
      ending = LzwEnd::Full;
      return false;
    }
    return true;
  };

  if (previousLength == 0 && !firstCode()) goto done;
  do {
    while (end - data >= 8) {
      // The bits above bitCount are those of the bytes not yet counted in,
      // which the next load ORs in again alike.
      bits |= LoadCodeBits(data) << bitCount;
      data += (63 - bitCount) >> 3;
      bitCount |= 56;
      if (!take() || !take() || !take() || !take()) goto stopped;
    }
    for (;;) {
      topUp();
      if (bitCount < static_cast<int>(width)) goto done;
      if (!take()) break;
    }
  stopped:;
  } while (ending == LzwEnd::MoreData && !starved);
done:
  // Bits above bitCount belong to bytes not counted in; a later piece brings
  // its own.
  counter.bits = bitCount > 0 ? bits & ((uint64_t{1} << bitCount) - 1) : 0;
  counter.bitCount = bitCount;
  counter.width = static_cast<int>(width);
  counter.nextFree = static_cast<int>(nextFree);
  counter.previousLength = static_cast<int>(previousLength);
  counter.pixels = counter.wanted - static_cast<uint64_t>(left);
  return ending;
}
