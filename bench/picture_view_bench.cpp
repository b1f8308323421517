// What the picture view costs from the key to the screen's cells: the
// picture opened, its first image decoded and composed into the grid, its
// images counted for the status line, and the 80 x 48 half cells made.
// Writing the cells to the terminal is some 40 KB of colour sequences on
// top (see terminal_draw_bench for what a full draw costs).
//
//   build/picture_view_bench [benchmark flags] PICTURE...
//
// bench/picture_view_bench.sh runs it on the samples and on a 200 MB
// single image. The report ends with the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "gif_decode.h"
#include "picture_view.h"
#include "program.h"

namespace {

void FirstView(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    ResetProgramState();
    auto view = OpenGifView(path);
    if (view == nullptr) {
      state.SkipWithError("not a picture");
      return;
    }
    NextGifFrame(*view);
    PictureScreen screen = PictureScreenOf(*view, path);
    benchmark::DoNotOptimize(screen.cells[24][40]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    std::string name = path.substr(path.find_last_of('/') + 1);
    benchmark::RegisterBenchmark(("FirstView/" + name).c_str(), FirstView, path)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "peak memory: %ld KB\n", usage.ru_maxrss);
  return 0;
}
