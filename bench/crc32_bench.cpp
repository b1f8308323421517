// The CRC-32 register update by each method, on buffers from one cache line
// to far beyond the caches; bytes per second show which method Crc32Update
// should pick and what the whole-file sum can reach.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "crc32.h"

namespace {

const std::string& Buffer(size_t length) {
  static std::string bytes;
  if (bytes.size() < length) {
    std::mt19937 generator(1);
    bytes.resize(length);
    for (char& c : bytes) c = static_cast<char>(generator());
  }
  return bytes;
}

void BenchUpdate(benchmark::State& state, CrcMethod method) {
  if (!CrcMethodAvailable(method)) {
    state.SkipWithError("method not available on this processor");
    return;
  }
  const size_t length = size_t(state.range(0));
  const std::string& bytes = Buffer(length);
  uint32_t crc = 0xFFFFFFFF;
  for (auto _ : state) {
    crc = Crc32UpdateWith(method, bytes.data(), length, crc);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void Sizes(benchmark::internal::Benchmark* bench) {
  for (int64_t length : {64, 1024, 16384, 262144, 64 << 20}) bench->Arg(length);
}

}  // namespace

BENCHMARK_CAPTURE(BenchUpdate, Bytewise, CrcMethod::Bytewise)->Apply(Sizes);
BENCHMARK_CAPTURE(BenchUpdate, Slicing, CrcMethod::Slicing)->Apply(Sizes);
BENCHMARK_CAPTURE(BenchUpdate, Pclmul, CrcMethod::Pclmul)->Apply(Sizes);
BENCHMARK_CAPTURE(BenchUpdate, Vpclmul, CrcMethod::Vpclmul)->Apply(Sizes);
BENCHMARK_CAPTURE(BenchUpdate, Vpclmul512, CrcMethod::Vpclmul512)->Apply(Sizes);

BENCHMARK_MAIN();
