// A sentence longer than a screen row, shown on rows of its own broken
// between words, so that no word is cut at the screen's edge.
#pragma once

#include "text.h"

// Prints `sentence` from the start of the cursor's row on (a row that holds
// text is ended first), on rows of at most 79 columns broken at the last
// blank that fits (a word wider than that is cut), each row ended; nothing
// for an empty sentence.
void PrintSentenceRows(const Text& sentence);
