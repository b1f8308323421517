// The costs of the platform core that printing loops pay per call: number
// texts, masks, number parsing, printing into the screen model (with and
// without scrolling) and building the transcript.
#include <benchmark/benchmark.h>

#include "screen.h"
#include "text.h"

namespace {

void BM_NumberText(benchmark::State& state) {
  double value = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText(value));
    value += 1;
  }
}
BENCHMARK(BM_NumberText);

void BM_NumberTextFraction(benchmark::State& state) {
  double value = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText(value / 3));
    value += 1;
  }
}
BENCHMARK(BM_NumberTextFraction);

void BM_FormatNumberMinutes(benchmark::State& state) {
  double lines = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatNumber("###.##", lines / 1050));
    lines += 1;
  }
}
BENCHMARK(BM_FormatNumberMinutes);

void BM_TextToNumber(benchmark::State& state) {
  const Text answers[] = {"640", "  0640", "12AB", "2.5E-1", "&HFF", "ABC"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TextToNumber(answers[i++ % 6]));
}
BENCHMARK(BM_TextToNumber);

// The progress pattern: back to column 1, a label and a number over the last.
void BM_ProgressLine(benchmark::State& state) {
  ResetScreen();
  double line = 1;
  for (auto _ : state) {
    MoveCursor(0, 1);
    PrintText("Working on line: ");
    PrintNumber(line);
    line += 1;
  }
}
BENCHMARK(BM_ProgressLine);

// A report line per call at the bottom row: every call scrolls and keeps the row.
void BM_ScrollingLines(benchmark::State& state) {
  ResetScreen();
  const Text row = "Block: Image Descriptor at offset 123456, 640 x 480, local colour table";
  for (auto _ : state) {
    PrintText(row);
    PrintLineEnd();
  }
  state.counters["rowsKept"] = static_cast<double>(Screen().scrolledOff.size());
  ResetScreen();
}
BENCHMARK(BM_ScrollingLines);

void BM_Transcript(benchmark::State& state) {
  ResetScreen();
  for (int i = 0; i < state.range(0); ++i) {
    PrintText("row " + std::to_string(i) + " \xfe\xb1 text");
    PrintLineEnd();
  }
  for (auto _ : state) benchmark::DoNotOptimize(ScreenTranscript());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ResetScreen();
}
BENCHMARK(BM_Transcript)->Arg(25)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
