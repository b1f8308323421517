// One look-up of a picture in the board's index, in-process: open the
// index, find its form, look the picture up, close it; what /D adds to a
// run. The indexes are those board_index_files makes in BOARD_INDEX_DIR
// (bench/board_index_bench.sh makes them and runs this); none holds the
// picture, so every look-up goes all the way: the deepest way down the
// random tree's path, every node of the chain, every byte of the log.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "board_index.h"
#include "files.h"

namespace {

void LookUp(benchmark::State& state, const char* file) {
  const char* dir = std::getenv("BOARD_INDEX_DIR");
  if (dir == nullptr) {
    state.SkipWithError("BOARD_INDEX_DIR is not set (run bench/board_index_bench.sh)");
    return;
  }
  const std::string name = std::string(dir) + "/" + file;
  IndexedPicture picture;
  picture.identity = picture.ownCrc = std::getenv("BOARD_INDEX_CRC") ? std::getenv("BOARD_INDEX_CRC") : "43F4B651";
  picture.size = 3349;
  picture.fullPath = "/srv/bbs/uploads/pic.gif";
  for (auto _ : state) {
    BoardIndex index = OpenBoardIndex(name);
    IndexMatch match = LookUpPicture(index, picture);
    benchmark::DoNotOptimize(match.verdict);
    CloseFile(index.f);
  }
}

BENCHMARK_CAPTURE(LookUp, RandomTree, "RANDOM.TRE")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LookUp, ChainTree, "CHAIN.TRE")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookUp, BrandLog, "BOARD.LOG")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
