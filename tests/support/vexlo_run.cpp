// A fresh Vexlo run inside the test process.
#include "vexlo_run.h"

#include "describe.h"
#include "gif_walker.h"
#include "report.h"
#include "run.h"

void ResetVexloRun() {
  runOptions = RunOptions();
  gifFacts = GifFacts();
  liteText.clear();
  crcText.clear();
  for (Text& line : descriptionLines) line.clear();
}

void ParseCommandLine(const Text& tail) { ParseCommandWords(SplitAtBlanks(tail)); }
