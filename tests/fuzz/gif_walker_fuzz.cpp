// Feeds arbitrary bytes to the GIF walker as a file, with and without /X,
// and checks what must hold for any input: a defined result, a trailer where
// the walk says the stream ends, a brand record that starts with its offset,
// a picture that the walk left exactly as it was, the same facts, message
// and /X data as a plain walk over the bytes in memory, and a CRC summed
// during the walk that is the plain CRC of the bytes it covers and, carried
// on over the rest of the file as the report does, of the whole file. The
// walker is built here with a tiny read window, so window edges fall inside
// every block.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "crc32.h"
#include "crc32_file.h"
#include "files.h"
#include "fuzz_folder.h"
#include "gif_walker.h"
#include "program.h"
#include "screen.h"
#include "text.h"

namespace {

std::string ReadBack(const char* path) {
  std::string bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

const char* const folderFiles[] = {"FUZZ.GIF", "OUT.TXT"};

// The CRC-32 worked out bit by bit, apart from the product's tables.
uint32_t PlainCrc(const std::string& bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
  }
  return crc ^ 0xFFFFFFFF;
}

// The walk done the simplest way, over the bytes in memory.
struct Reference {
  int result = 0;
  int64_t imageSize = 0;
  bool liteFlag = false;
  std::string brandRecord, storedCrcText, message, extracted;
};

Reference ReferenceWalk(const std::string& d) {
  Reference r;
  const int64_t length = static_cast<int64_t>(d.size());
  auto at = [&](int64_t p) { return p < length ? static_cast<unsigned char>(d[static_cast<size_t>(p)]) : -1; };
  // The sort flag and the aspect byte are reserved everywhere but in GIF89a.
  bool reservedBitsSet = (at(10) & 8) || at(12) != 0;
  if (d.compare(0, 4, "GIF8") != 0 || length < 13 || (reservedBitsSet && d.compare(0, 6, "GIF89a") != 0)) {
    r.result = -1;
    return r;
  }
  int64_t pos = 13 + ((at(10) & 0x80) ? 3 * (2 << (at(10) & 7)) : 0);
  int blockError = 0;
  for (;;) {
    int introducer = at(pos);
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      int label = at(++pos);
      if (label < 0) {
        blockError = 1;
        break;
      }
      int size = at(++pos);
      bool crcPending = false;
      while (size != 0) {
        if (size < 0) {
          blockError = 2;
          break;
        }
        ++pos;
        std::string data = pos < length ? d.substr(static_cast<size_t>(pos), static_cast<size_t>(size)) : "";
        if (data.find("GIFLITE") != std::string::npos) r.liteFlag = true;
        if (crcPending) {
          r.storedCrcText = data.substr(0, 8);
          crcPending = false;
        }
        if (label == 0xFE && data.compare(0, 2, "VX") == 0) {
          r.brandRecord = PackLong(static_cast<uint32_t>(pos)) + (data.size() > 4 ? data.substr(4) : "");
          crcPending = true;
        }
        r.extracted += data;
        pos += size;
        if (pos > length) {
          blockError = 2;
          break;
        }
        size = at(pos);
      }
      if (blockError) break;
      ++pos;
    } else if (introducer == 0x2C) {
      int flags = at(pos + 9);
      if (flags < 0) {
        blockError = 3;
        break;
      }
      pos += 11 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
      int size;
      while ((size = at(pos)) > 0) pos += size + 1;
      if (size < 0) {
        blockError = 3;
        break;
      }
      ++pos;
    } else {
      r.result = -2;
      r.message = "Invalid Block Type" + NumberText(introducer) + " at" + NumberText(static_cast<double>(pos));
      return r;
    }
  }
  r.imageSize = pos + 1;
  if (blockError) {
    r.result = -2;
    r.message = "Block Error = " + NumberText(blockError);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterFuzzFolder("gif-walker-fuzz", folderFiles, 2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzInput(data, size);
  std::remove("OUT.TXT");
  // Odd-sized inputs also copy their extension data to the /X file.
  bool extract = size % 2 == 1;
  ResetProgramState();
  GifFacts facts;
  int16_t result = -9;
  try {
    result = WalkGif("FUZZ.GIF", extract ? "OUT.TXT" : "", facts);
  } catch (const RunFailure&) {
    std::abort();  // no input may make the walker fail in the file layer
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check(result == 0 || result == -1 || result == -2);
  if (result == 0) {
    Check(facts.imageSize >= 14 && static_cast<size_t>(facts.imageSize) <= size);
    Check(input[static_cast<size_t>(facts.imageSize) - 1] == 0x3B);
  }
  if (!facts.brandRecord.empty()) {
    Check(facts.brandRecord.size() >= 4);
    uint32_t offset = UnpackLong(facts.brandRecord);
    Check(offset >= 2 && offset + 2 <= size && input.compare(offset, 2, "VX") == 0);
  }
  Check(facts.storedCrcText.size() <= 8);
  Check(ReadBack("FUZZ.GIF") == input);
  // The walk's CRC covers the stream as far as the file holds it (nothing
  // for a rejected header); the report carries it on over what follows.
  size_t covered = std::min(static_cast<size_t>(std::max<int64_t>(facts.imageSize, 0)), size);
  Check(facts.streamCrc == PlainCrc(input, covered));
  try {
    Check(FileCrcTextAfter("FUZZ.GIF", facts.imageSize, facts.streamCrc) == CrcText(PlainCrc(input, size)));
  } catch (const RunFailure&) {
    std::abort();
  }
  const Reference reference = ReferenceWalk(input);
  Check(result == reference.result);
  // The words of a refusal name a byte within the file, and a refused file has them.
  Check(facts.refusal.byte >= 0 && facts.refusal.byte <= static_cast<int64_t>(size));
  Check(RefusalSentence(facts.refusal).empty() == (result == 0));
  if (result == -1) return 0;  // a rejected header gathers nothing more to compare
  // The sentence's rows come first, then the walker's fixed message.
  Text sentence;
  int row = 1;
  for (; row < 4 && ScreenRowText(row) != reference.message; ++row) {
    sentence += (sentence.empty() ? "" : " ") + ScreenRowText(row);
  }
  Check(ScreenRowText(row) == reference.message);
  Check(sentence == RefusalSentence(facts.refusal));
  Check(facts.imageSize == reference.imageSize);
  Check(facts.liteFlag == reference.liteFlag);
  Check(facts.brandRecord == reference.brandRecord);
  Check(facts.storedCrcText == reference.storedCrcText);
  if (extract) Check(ReadBack("OUT.TXT") == reference.extracted);
  return 0;
}
