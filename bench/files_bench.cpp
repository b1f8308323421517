// What the files layer's read buffer buys: the GIF walker's one-byte and
// 255-byte reads, a sequential pass over log records and the tree's
// scattered 16-byte nodes, each against one pread per read.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "files.h"

namespace {

constexpr int64_t fileSize = 8 * 1024 * 1024;

// One scratch file for every benchmark, removed at exit.
const std::string& ScratchFile() {
  static std::string path = [] {
    char folder[] = "/tmp/files_bench.XXXXXX";
    std::string made = mkdtemp(folder);
    std::string file = made + "/BENCH.BIN";
    std::string bytes(fileSize, '\0');
    std::mt19937 random(1);
    for (char& c : bytes) c = static_cast<char>(random());
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != fileSize) std::abort();
    close(fd);
    std::atexit([] {
      std::string folderName = ScratchFile().substr(0, ScratchFile().rfind('/'));
      unlink(ScratchFile().c_str());
      rmdir(folderName.c_str());
    });
    return file;
  }();
  return path;
}

// A GIF image's data: a length byte, then that many bytes, to the end.
void BM_SubBlockWalk(benchmark::State& state) {
  OpenFile(1, ScratchFile(), FileMode::Binary);
  for (auto _ : state) {
    int64_t position = 0;
    while (position < fileSize) {
      SetPosition(1, position);
      benchmark::DoNotOptimize(ReadBytes(1, 1));
      benchmark::DoNotOptimize(ReadBytes(1, 255));
      position += 256;
    }
  }
  CloseFile(1);
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_SubBlockWalk)->Unit(benchmark::kMillisecond);

void BM_SubBlockWalkPread(benchmark::State& state) {
  int fd = open(ScratchFile().c_str(), O_RDONLY);
  char block[256];
  for (auto _ : state) {
    for (int64_t position = 0; position < fileSize; position += 256) {
      benchmark::DoNotOptimize(pread(fd, block, 1, position));
      benchmark::DoNotOptimize(pread(fd, block + 1, 255, position + 1));
    }
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_SubBlockWalkPread)->Unit(benchmark::kMillisecond);

// Every byte read on its own (the walker's block-kind bytes at worst).
void BM_OneByteReads(benchmark::State& state) {
  OpenFile(1, ScratchFile(), FileMode::Binary);
  char byte;
  for (auto _ : state) {
    SetPosition(1, 0);
    while (ReadBytesInto(1, &byte, 1) == 1) benchmark::DoNotOptimize(byte);
  }
  CloseFile(1);
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_OneByteReads)->Unit(benchmark::kMillisecond);

// Sylvane's pass over the log: 70-byte records in order.
void BM_LogRecords(benchmark::State& state) {
  OpenFile(1, ScratchFile(), FileMode::Random, 70);
  int64_t records = fileSize / 70;
  for (auto _ : state) {
    for (int64_t r = 1; r <= records; ++r) benchmark::DoNotOptimize(ReadRecord(1, r));
  }
  CloseFile(1);
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_LogRecords)->Unit(benchmark::kMillisecond);

// The tree's search: 16-byte nodes at scattered records.
void BM_TreeNodes(benchmark::State& state) {
  OpenFile(1, ScratchFile(), FileMode::Random, 16);
  std::mt19937 random(2);
  std::uniform_int_distribution<int64_t> record(1, fileSize / 16);
  for (auto _ : state) benchmark::DoNotOptimize(ReadRecord(1, record(random)));
  CloseFile(1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeNodes);

void BM_TreeNodesPread(benchmark::State& state) {
  int fd = open(ScratchFile().c_str(), O_RDONLY);
  std::mt19937 random(2);
  std::uniform_int_distribution<int64_t> record(1, fileSize / 16);
  char node[16];
  for (auto _ : state) benchmark::DoNotOptimize(pread(fd, node, 16, (record(random) - 1) * 16));
  close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeNodesPread);

}  // namespace

BENCHMARK_MAIN();
