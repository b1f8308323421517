// Feeds arbitrary bytes to the GIF walker as a file, with and without /X,
// and checks what must hold for any input: a defined result, a trailer where
// the walk says the stream ends, a brand record that starts with its offset,
// and a picture that the walk left exactly as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "files.h"
#include "gif_walker.h"
#include "program.h"
#include "screen.h"

namespace {

void WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen("FUZZ.GIF", "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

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

void Check(bool condition) {
  if (!condition) std::abort();
}

char folder[] = "/tmp/gif-walker-fuzz-XXXXXX";

// The fuzzer's files live in a folder of their own, gone when it ends.
void RemoveFolder() {
  std::remove("FUZZ.GIF");
  std::remove("OUT.TXT");
  if (chdir("/") == 0) rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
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
  if (extract) {
    std::string extracted = ReadBack("OUT.TXT");
    Check(extracted.size() <= size);
  }
  return 0;
}
