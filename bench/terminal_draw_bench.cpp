// What the terminal back end costs a printing loop: the draw request when
// nothing changed (every PrintText makes one), printing rows while the
// screen follows, and a full draw of a changed screen.
//
// The back end runs on a pseudo-terminal of 80 x 25 whose other side is
// read and thrown away by a second thread; the report goes to standard error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "console.h"
#include "screen.h"
#include "terminal.h"

namespace {

std::atomic<long long> bytesToTerminal{0};

void DrainTerminal(int master) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    bytesToTerminal += n;
  }
}

void BM_DrawSoonUnchanged(benchmark::State& state) {
  TerminalDraw();
  for (auto _ : state) TerminalDrawSoon();
}
BENCHMARK(BM_DrawSoonUnchanged);

// One 40-character row and a line end per iteration; the screen scrolls.
void BM_PrintRowsWhileShown(benchmark::State& state) {
  const Text row(40, 'x');
  long long before = bytesToTerminal;
  for (auto _ : state) {
    PrintText(row);
    PrintLineEnd();
  }
  state.counters["terminalBytesPerRow"] =
      benchmark::Counter(static_cast<double>(bytesToTerminal - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrintRowsWhileShown);

// The worst case of a draw: every row differs from the one shown.
void BM_FullDrawAfterScroll(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    ClearScreen();
    for (int row = 1; row <= screenRows; ++row) {
      MoveCursor(row, 1);
      PrintText(Text(79, static_cast<char>('A' + (row + round) % 26)));
    }
    ++round;
    TerminalDraw();
  }
}
BENCHMARK(BM_FullDrawAfterScroll);

}  // namespace

int main(int argc, char** argv) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::cerr << "no pseudo-terminal available\n";
    return 1;
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_row = screenRows;
  size.ws_col = screenColumns;
  ioctl(slave, TIOCSWINSZ, &size);
  std::thread drain(DrainTerminal, master);
  drain.detach();

  int savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);

  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  SetConsoleMode(ConsoleMode::Terminal);
  if (!StartTerminal()) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  StopTerminal();
  dup2(savedOut, STDOUT_FILENO);
  benchmark::Shutdown();
  return 0;
}
