// Vexlo's run-wide values for in-process tests: a clean start for every
// case, and a command line given as one text.
#pragma once

#include "text.h"

// Clears every run-wide value of Vexlo (options, walk facts, report values,
// description), as a new process would start.
void ResetVexloRun();
// Fills runOptions from a command line given as one text: its words are the
// parts between blanks.
void ParseCommandLine(const Text& tail);
