/*
 * Sets up a working folder for a fuzz target, writes each input there and aborts the process on a
 * failed setup, write or check.
 */
#include "fuzz_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder;
const char* const* folderFiles = nullptr;
int folderFileCount = 0;

void RemoveFolder() {
  for (int i = 0; i < folderFileCount; ++i) std::remove(folderFiles[i]);
  if (chdir("/") == 0) rmdir(folder.c_str());
}

}  // namespace

void EnterFuzzFolder(const char* prefix, const char* const* files, int fileCount) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
  folder = pattern;
  // Only the pointer is kept, so the array must live until the exit handler has run.
  folderFiles = files;
  folderFileCount = fileCount;
  std::atexit(RemoveFolder);
}

void WriteFuzzInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen("FUZZ.GIF", "wb");
  if (file == nullptr) std::abort();
  // An empty input skips the write and leaves an empty file.
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

void Check(bool condition) {
  if (!condition) std::abort();
}
