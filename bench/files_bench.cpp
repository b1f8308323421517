// What the files layer's read buffer buys: the GIF walker's one-byte and
// 255-byte reads, a sequential pass over log records and the tree's
// scattered 16-byte nodes, each against one pread per read. And what
// resolving a name once a run buys in a large upload folder: the steps of a
// Vexlo run on one picture, with the name resolved afresh and remembered.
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

// A folder of 20,000 uploads and the picture "upload.gif" among them, named
// "UPLOAD.GIF" as Vexlo holds it, so that only a search of the folder finds it.
const std::string& UploadFolder() {
  static std::string folder = [] {
    char name[] = "/tmp/files_bench_names.XXXXXX";
    std::string made = mkdtemp(name);
    for (int i = 0; i < 20000; ++i) {
      int fd = open((made + "/pic" + std::to_string(i) + ".gif").c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0) std::abort();
      close(fd);
    }
    int fd = open((made + "/upload.gif").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || write(fd, "GIF89a;", 7) != 7) std::abort();
    close(fd);
    std::atexit([] {
      std::string command = "rm -rf '" + UploadFolder() + "'";
      if (std::system(command.c_str()) != 0) std::abort();
    });
    return made;
  }();
  return folder;
}

// The look-ups of one Vexlo run on its picture: the existence check, the
// lock's open, the walker's check and open, the report's size, the brand's
// open. With range(0) set, every step resolves the name afresh, as if the
// run remembered nothing.
void BM_NameStepsOfARun(benchmark::State& state) {
  const Text name = UploadFolder() + "/UPLOAD.GIF";
  for (auto _ : state) {
    ForgetResolvedNames();
    for (int step = 0; step < 6; ++step) {
      if (state.range(0) != 0) ForgetResolvedNames();
      if (step % 2 == 0) {
        benchmark::DoNotOptimize(FileExists(name));
      } else {
        if (!OpenExistingFile(1, name, FileMode::Binary)) std::abort();
        CloseFile(1);
      }
    }
  }
}
BENCHMARK(BM_NameStepsOfARun)->Arg(0)->Arg(1)->ArgName("afresh")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
