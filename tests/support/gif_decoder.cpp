// A small GIF reader for tests: blocks, colour tables and LZW data.
#include "gif_decoder.h"

#include <map>

namespace {

// Decodes a GIF held in memory into frames of RGB bytes, or stops with an error text. DecodeGif
// wraps the bytes in a Reader whose position moves through the file; ReadStream takes the header
// and then one block after another, and hands each image to ReadImage. That joins the image's
// sub-blocks, lets DecodeLzw turn them into colour indexes and looks these up in the colour table.
// Reader checks no bounds when it reads, so callers ask Has first.
constexpr int largestCode = 4096;

struct Reader {
  const std::string& bytes;
  size_t at = 0;
  bool Has(size_t n) const { return at + n <= bytes.size(); }
  int Byte() { return static_cast<unsigned char>(bytes[at++]); }
  uint16_t Word() {
    // The low byte is read in a statement of its own: each Byte call moves the position, and the
    // operands of | may be evaluated in either order.
    int low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
};

// Joins data sub-blocks up to their terminator; false when the file ends first.
bool ReadSubBlocks(Reader& reader, std::string& data) {
  for (;;) {
    if (!reader.Has(1)) return false;
    size_t size = static_cast<size_t>(reader.Byte());
    if (size == 0) return true;
    if (!reader.Has(size)) return false;
    data += reader.bytes.substr(reader.at, size);
    reader.at += size;
  }
}

bool ReadTable(Reader& reader, int flags, std::string& table) {
  // The low three bits give the table size: a value of 1 means 3 << 2 = 12 bytes, which is four
  // colours of three bytes.
  size_t size = 3u << ((flags & 7) + 1);
  if (!reader.Has(size)) return false;
  table = reader.bytes.substr(reader.at, size);
  reader.at += size;
  return true;
}

// One image block after its introducer; an error text, or "".
std::string ReadImage(Reader& reader, const std::string& globalTable, DecodedGif& gif) {
  if (!reader.Has(9)) return "the file ends in an image descriptor";
  DecodedFrame frame;
  frame.left = reader.Word();
  frame.top = reader.Word();
  frame.width = reader.Word();
  frame.height = reader.Word();
  int flags = reader.Byte();
  std::string table = globalTable;
  if ((flags & 0x80) && !ReadTable(reader, flags, table)) return "the file ends in a local colour table";
  if (table.empty()) return "an image without a colour table";
  if (!reader.Has(1)) return "the file ends before the LZW code size";
  int minCodeSize = reader.Byte();
  if (minCodeSize < 2 || minCodeSize > 8) return "an LZW code size of " + std::to_string(minCodeSize);
  std::string data;
  if (!ReadSubBlocks(reader, data)) return "the file ends in image data";
  std::vector<uint8_t> indexes = DecodeLzw(data, minCodeSize);
  size_t pixels = static_cast<size_t>(frame.width) * frame.height;
  // Surplus indexes are ignored, but too few are an error. Damaged LZW data can show here, since
  // DecodeLzw returns what it has so far without a sign of failure.
  if (indexes.size() < pixels) return "an image with too few pixels";
  for (size_t i = 0; i < pixels; ++i) {
    size_t entry = 3u * indexes[i];
    if (entry + 3 > table.size()) return "a colour index outside the table";
    frame.rgb += table.substr(entry, 3);
  }
  gif.frames.push_back(frame);
  return "";
}

std::string ReadStream(Reader& reader, DecodedGif& gif) {
  if (!reader.Has(13)) return "the file ends in the header";
  std::string signature = reader.bytes.substr(0, 6);
  if (signature != "GIF87a" && signature != "GIF89a") return "the signature " + signature;
  reader.at = 6;
  gif.width = reader.Word();
  gif.height = reader.Word();
  int flags = reader.Byte();
  reader.at += 2;
  std::string globalTable;
  if ((flags & 0x80) && !ReadTable(reader, flags, globalTable)) return "the file ends in the global colour table";
  for (;;) {
    if (!reader.Has(1)) return "the file ends before the trailer";
    int introducer = reader.Byte();
    if (introducer == 0x3B) return "";
    if (introducer == 0x21) {
      std::string data;
      // The comma operator consumes the extension's label byte before the sub-blocks are read; the
      // joined data is then dropped.
      if (!reader.Has(1) || (reader.Byte(), !ReadSubBlocks(reader, data))) return "the file ends in an extension";
    } else if (introducer == 0x2C) {
      std::string error = ReadImage(reader, globalTable, gif);
      if (!error.empty()) return error;
    } else {
      return "the block introducer " + std::to_string(introducer) + " at " + std::to_string(reader.at - 1);
    }
  }
}

}  // namespace

std::vector<uint8_t> DecodeLzw(const std::string& data, int minCodeSize) {
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  std::map<int, std::vector<uint8_t>> table;
  int width = minCodeSize + 1;
  int next = clearCode + 2;
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < clearCode; ++i) table[i] = {static_cast<uint8_t>(i)};
    width = minCodeSize + 1;
    next = clearCode + 2;
  };
  reset();
  std::vector<uint8_t> out;
  std::vector<uint8_t> previous;
  uint32_t bits = 0;
  int count = 0;
  size_t at = 0;
  for (;;) {
    while (count < width) {
      if (at >= data.size()) return out;  // ran out without an end code
      bits |= static_cast<uint32_t>(static_cast<unsigned char>(data[at++])) << count;
      count += 8;
    }
    int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    count -= width;
    if (code == clearCode) {
      reset();
      previous.clear();
      continue;
    }
    if (code == endCode) return out;
    std::vector<uint8_t> entry;
    if (table.count(code)) {
      entry = table[code];
    } else if (!previous.empty() && code == next) {
      entry = previous;
      entry.push_back(previous.at(0));
    } else {
      return out;  // a code that is not in the table: the data is damaged
    }
    // The first code after a clear adds nothing, as it has no predecessor. Entries stop at code
    // 4095. With minCodeSize 2, adding code 7 makes next 8, so the following code is read with 4
    // bits instead of 3.
    if (!previous.empty() && next < largestCode) {
      std::vector<uint8_t> added = previous;
      added.push_back(entry[0]);
      table[next++] = added;
      if (next >= (1 << width) && width < 12) ++width;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = entry;
  }
}

DecodedGif DecodeGif(const std::string& bytes) {
  DecodedGif gif;
  Reader reader{bytes};
  // Frames read before an error stay in gif, beside the error text.
  gif.error = ReadStream(reader, gif);
  return gif;
}
