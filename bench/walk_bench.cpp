// Where the time of Vexlo's test and report goes on a large animated GIF:
// the walk alone, the CRC of the whole file, and reading the file once
// through the file layer in 1 MB pieces, which is the floor for both.
//
//   build/walk_bench [--benchmark_filter=...]    (file size: WALK_BENCH_MB, default 100)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "crc32.h"
#include "files.h"
#include "gif_walker.h"
#include "program.h"

namespace {

// A GIF of about `megabytes` MB: frames of 255-byte image sub-blocks, each
// behind a graphic control extension, as animations are laid out.
std::string MakeGif(int megabytes) {
  std::string frame = std::string("\x21\xF9\x04\x04\x04\x00\x00\x00", 8) + std::string("\x2C\0\0\0\0\0\x01\0\x01\0\x08", 11);
  for (int i = 0; i < 256; ++i) frame += static_cast<char>(255) + std::string(255, static_cast<char>(i));
  frame += '\0';
  std::string gif = std::string("GIF89a\0\x01\0\x01\xF7\0\0", 13) + std::string(768, '\x10');
  size_t target = static_cast<size_t>(megabytes) * 1000 * 1000;
  while (gif.size() + frame.size() < target) gif += frame;
  return gif + ";";
}

// The bench's picture, written once into a scratch folder that is the
// working folder for the whole run.
struct BenchFile {
  BenchFile() {
    char pattern[] = "/tmp/walk-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    folder = pattern;
    const char* setting = std::getenv("WALK_BENCH_MB");
    std::string bytes = MakeGif(setting ? std::atoi(setting) : 100);
    size = static_cast<int64_t>(bytes.size());
    FILE* file = std::fopen("BIG.GIF", "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~BenchFile() {
    std::remove("BIG.GIF");
    if (chdir("/") == 0) rmdir(folder.c_str());
  }
  std::string folder;
  int64_t size = 0;
};

BenchFile& Picture() {
  static BenchFile picture;
  return picture;
}

void BM_WalkGif(benchmark::State& state) {
  int64_t size = Picture().size;
  for (auto _ : state) {
    ResetProgramState();
    GifFacts facts;
    int16_t result = WalkGif("BIG.GIF", "", facts);
    if (result != 0 || facts.imageSize != size) state.SkipWithError("the walk did not reach the trailer");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_FileCrcText(benchmark::State& state) {
  int64_t size = Picture().size;
  for (auto _ : state) benchmark::DoNotOptimize(FileCrcText("BIG.GIF"));
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_ReadOnce(benchmark::State& state) {
  int64_t size = Picture().size;
  const int64_t piece = 1024 * 1024;
  std::unique_ptr<char[]> buffer(new char[piece]);
  for (auto _ : state) {
    int f = FreeFileNumber();
    OpenFile(f, "BIG.GIF", FileMode::Binary);
    while (ReadBytesInto(f, buffer.get(), piece) == piece) {
    }
    CloseFile(f);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_ReadOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCrcText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
