// The textbook GIF decoder: the blocks read one byte at a time, the codes
// one bit at a time, each code's string found by following its prefixes
// back to a literal and written out in reverse.
#include "gif_full_decoder.h"

namespace {

// Decodes the images of a GIF into palette indexes and sums the file up in a one-line verdict.
// FullDecodeGif walks the blocks by absolute file offset; Bytes::At answers -1 for an offset
// outside the file, so a truncated file shows up as a negative value. ReadChain gathers an image's
// sub-blocks along with the file offset of each byte, and DecodeImage uses those offsets to say
// where an invalid code lies. A broken block structure ends the walk at once, while a fault inside
// an image is noted and the walk goes on.
struct Bytes {
  const std::string& data;
  int At(int64_t at) const {
    return at >= 0 && at < static_cast<int64_t>(data.size()) ? static_cast<unsigned char>(data[at]) : -1;
  }
};

// An image's data with the file offset of every byte.
struct ImageData {
  std::vector<uint8_t> bytes;
  std::vector<int64_t> offsets;
};

// Follows a chain of sub-blocks; returns the offset after its 0 size byte,
// or -1 when the file ends first (the data is then what the file holds).
int64_t ReadChain(const Bytes& in, int64_t at, ImageData* data) {
  for (;;) {
    int size = in.At(at);
    if (size < 0) return -1;
    if (size == 0) return at + 1;
    for (int k = 1; k <= size; ++k) {
      int byte = in.At(at + k);
      if (byte < 0) return -1;
      if (data != nullptr) {
        data->bytes.push_back(static_cast<uint8_t>(byte));
        data->offsets.push_back(at + k);
      }
    }
    at += size + 1;
  }
}

enum class Outcome { Whole, Short, Invalid };

// missing is set only for Short, and badOffset only for Invalid.
struct LzwResult {
  Outcome outcome = Outcome::Whole;
  uint64_t missing = 0;
  int64_t badOffset = 0;
};

LzwResult DecodeImage(const ImageData& data, int minCodeSize, uint64_t wanted, std::vector<uint8_t>& out) {
  const int clear = 1 << minCodeSize;
  const int endCode = clear + 1;
  // A prefix of -1 marks a literal and ends a chain. New entries start at clear + 2, so literals
  // are not overwritten, and an entry's prefix is a lower code than its own, so following a chain
  // comes to an end.
  std::vector<int> prefix(4096, -1);
  std::vector<uint8_t> suffix(4096, 0);
  for (int code = 0; code < clear; ++code) suffix[code] = static_cast<uint8_t>(code);
  int width = minCodeSize + 1;
  int next = clear + 2;
  int previous = -1;
  uint64_t bitPos = 0;
  const uint64_t bitCount = data.bytes.size() * 8;
  uint64_t pixels = 0;
  LzwResult result;
  auto firstOf = [&](int code) {
    while (prefix[code] >= 0) code = prefix[code];
    return suffix[code];
  };
  auto emit = [&](int code) {
    std::vector<uint8_t> reversed;
    for (int c = code; c >= 0; c = prefix[c]) reversed.push_back(suffix[c]);
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
      // The last string may run past the image; the surplus is counted but not stored, so out
      // gains at most wanted indexes.
      if (pixels < wanted) out.push_back(*it);
      ++pixels;
    }
  };
  while (pixels < wanted) {
    if (bitPos + width > bitCount) {
      result.outcome = Outcome::Short;
      break;
    }
    int code = 0;
    for (int bit = 0; bit < width; ++bit, ++bitPos) {
      if (data.bytes[bitPos / 8] >> (bitPos % 8) & 1) code |= 1 << bit;
    }
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    // The loop runs only while pixels are lacking, so an end code met here comes too early.
    if (code == endCode) {
      result.outcome = Outcome::Short;
      break;
    }
    bool known = code < next;
    if (!known && !(code == next && previous >= 0)) {
      result.outcome = Outcome::Invalid;
      // bitPos already stands after the code, so bitPos - 1 is its last bit. A 3-bit code in bits
      // 6 to 8 leaves bitPos at 9, and 8 / 8 picks the second data byte.
      result.badOffset = data.offsets[(bitPos - 1) / 8];
      return result;
    }
    // The entry must be added before emit, because a code equal to next names this very entry.
    if (previous >= 0 && next < 4096) {
      prefix[next] = previous;
      suffix[next] = known ? firstOf(code) : firstOf(previous);
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    emit(code);
    previous = code;
  }
  if (result.outcome == Outcome::Short) result.missing = wanted - pixels;
  return result;
}

std::string Count(uint64_t n) { return std::to_string(n); }

}  // namespace

FullDecode FullDecodeGif(const std::string& bytes) {
  FullDecode decode;
  const Bytes in{bytes};
  std::string signature = bytes.substr(0, 6);
  if ((signature != "GIF87a" && signature != "GIF89a") || bytes.size() < 13) {
    decode.verdict = "header";
    return decode;
  }
  int flags = in.At(10);
  // With the table flag set and low bits of 1, the table has 2 << 1 = 4 colours in 12 bytes, so
  // the first block is at offset 25.
  int64_t at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
  size_t firstBad = 0;
  std::string badText;
  bool anyPixels = false;
  for (;;) {
    int introducer = in.At(at);
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      if (in.At(at + 1) < 0 || (at = ReadChain(in, at + 2, nullptr)) < 0) {
        decode.verdict = "blocks";
        return decode;
      }
      continue;
    }
    if (introducer != 0x2C || in.At(at + 9) < 0) {
      decode.verdict = "blocks";
      return decode;
    }
    FullImage image;
    image.left = static_cast<uint16_t>(in.At(at + 1) | in.At(at + 2) << 8);
    image.top = static_cast<uint16_t>(in.At(at + 3) | in.At(at + 4) << 8);
    image.width = static_cast<uint16_t>(in.At(at + 5) | in.At(at + 6) << 8);
    image.height = static_cast<uint16_t>(in.At(at + 7) | in.At(at + 8) << 8);
    int imageFlags = in.At(at + 9);
    image.interlaced = (imageFlags & 0x40) != 0;
    int64_t codeSizeAt = at + 10 + ((imageFlags & 0x80) ? 3 * (2 << (imageFlags & 7)) : 0);
    image.minCodeSize = in.At(codeSizeAt);
    image.dataOffset = codeSizeAt + 1;
    ImageData data;
    at = image.minCodeSize < 0 ? -1 : ReadChain(in, codeSizeAt + 1, &data);
    if (at < 0) {
      decode.verdict = "blocks";
      return decode;
    }
    const uint64_t wanted = uint64_t{image.width} * image.height;
    if (wanted > 0) anyPixels = true;
    std::string fault;
    if (image.minCodeSize < 2 || image.minCodeSize > 8) {
      fault = " has LZW code size " + Count(image.minCodeSize) + "!";
    } else if (wanted > 0) {
      LzwResult result = DecodeImage(data, image.minCodeSize, wanted, image.indexes);
      if (result.outcome == Outcome::Short) fault = " ends " + Count(result.missing) + " pixels short!";
      if (result.outcome == Outcome::Invalid) fault = " has an invalid code at byte " + Count(result.badOffset) + "!";
    }
    decode.images.push_back(std::move(image));
    // Only the first fault is kept, by its image number counted from 1. The verdict is put
    // together after the walk, since the total number of images is not known before.
    if (!fault.empty() && firstBad == 0) {
      firstBad = decode.images.size();
      badText = fault;
    }
  }
  if (firstBad != 0) {
    decode.verdict = "Image " + Count(firstBad) + " of " + Count(decode.images.size()) + badText;
  } else if (!anyPixels) {
    decode.verdict = "No image in the file!";
  }
  return decode;
}

std::vector<int> InterlacedRowOrder(int height) {
  std::vector<int> rows;
  // The four passes together visit each row once: height 10 gives 0 8, then 4, then 2 6, then 1 3
  // 5 7 9.
  for (int start : {0, 4, 2, 1}) {
    int step = start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2;
    for (int row = start; row < height; row += step) rows.push_back(row);
  }
  return rows;
}
