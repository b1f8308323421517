// Where the time of Vexlo's test and report goes, on three kinds of picture:
// an animation of 255-byte image sub-blocks (the usual layout), one of tiny
// frames each behind a graphic control extension (all block headers), and
// one image of one-byte sub-blocks (a chain of size bytes, each found only
// from the one before). For each: the walk (which also sums the file's CRC
// as it reads), the CRC of the whole file alone, and reading the file once
// through the file layer in 256 KiB pieces, which is the floor for both.
//
//   build/walk_bench [--benchmark_filter=...]    (sizes: WALK_BENCH_MB, default 100)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crc32_file.h"
#include "files.h"
#include "gif_builder.h"
#include "gif_walker.h"
#include "page_aligned.h"
#include "program.h"

namespace {

enum PictureKind { animation, tinyFrames, oneByteSubBlocks };
const char* const pictureNames[] = {"ANIM.GIF", "TINY.GIF", "BYTES.GIF"};

// A picture of about `megabytes` MB of the kind, made by the test builder:
// GIF89a with a full global table, then the kind's unit over and over.
std::string MakeGif(PictureKind kind, int megabytes) {
  const std::string frameControl = GraphicControlBlock(4, 0x04);
  std::string unit;
  if (kind == animation) {
    // A 1 x 1 frame whose data is 256 sub-blocks of 255 bytes: the walk
    // skips them by their size bytes and never decodes them.
    std::string data;
    for (int i = 0; i < 256; ++i) data += std::string(255, static_cast<char>(i));
    unit = frameControl + ImageDescriptor(0, 0, 1, 1, 0) + '\x08' + DataSubBlocks(data);
  } else if (kind == tinyFrames) {
    unit = frameControl + TinyImage(1, 1);
  } else {
    for (int i = 0; i < 256; ++i) unit += SubBlock(std::string(1, static_cast<char>(i)));
  }
  std::string gif = GifHeader("GIF89a", 1, 1, ScreenFlags(true, 7)) + ColourTable(7);
  if (kind == oneByteSubBlocks) gif += ImageDescriptor(0, 0, 1, 1, 0) + '\x08';
  size_t target = static_cast<size_t>(megabytes) * 1000 * 1000;
  while (gif.size() + unit.size() + 2 < target) gif += unit;
  if (kind == oneByteSubBlocks) gif += '\0';
  return gif + GifTrailer();
}

// The bench's pictures, written once into a scratch folder that is the
// working folder for the whole run.
struct BenchFiles {
  BenchFiles() {
    char pattern[] = "/tmp/walk-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    folder = pattern;
    const char* setting = std::getenv("WALK_BENCH_MB");
    for (PictureKind kind : {animation, tinyFrames, oneByteSubBlocks}) {
      std::string bytes = MakeGif(kind, setting ? std::atoi(setting) : 100);
      sizes[kind] = static_cast<int64_t>(bytes.size());
      FILE* file = std::fopen(pictureNames[kind], "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  ~BenchFiles() {
    for (const char* name : pictureNames) std::remove(name);
    if (chdir("/") == 0) rmdir(folder.c_str());
  }
  std::string folder;
  int64_t sizes[3] = {};
};

BenchFiles& Pictures() {
  static BenchFiles pictures;
  return pictures;
}

PictureKind Kind(const benchmark::State& state) { return static_cast<PictureKind>(state.range(0)); }

void BM_WalkGif(benchmark::State& state) {
  int64_t size = Pictures().sizes[Kind(state)];
  const char* name = pictureNames[Kind(state)];
  for (auto _ : state) {
    ResetProgramState();
    GifFacts facts;
    int16_t result = WalkGif(name, "", facts);
    if (result != 0 || facts.imageSize != size) state.SkipWithError("the walk did not reach the trailer");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_FileCrcText(benchmark::State& state) {
  int64_t size = Pictures().sizes[Kind(state)];
  for (auto _ : state) benchmark::DoNotOptimize(FileCrcText(pictureNames[Kind(state)]));
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_ReadOnce(benchmark::State& state) {
  int64_t size = Pictures().sizes[Kind(state)];
  const int64_t piece = 256 * 1024;
  PageAlignedBytes buffer(piece);
  for (auto _ : state) {
    int f = FreeFileNumber();
    OpenFile(f, pictureNames[Kind(state)], FileMode::Binary);
    while (ReadBytesInto(f, buffer.data(), piece) == piece) {
    }
    CloseFile(f);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void Kinds(benchmark::internal::Benchmark* b) {
  b->ArgName("picture")->Arg(animation)->Arg(tinyFrames)->Arg(oneByteSubBlocks)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadOnce)->Apply(Kinds);
BENCHMARK(BM_FileCrcText)->Apply(Kinds);
BENCHMARK(BM_WalkGif)->Apply(Kinds);

}  // namespace

BENCHMARK_MAIN();
