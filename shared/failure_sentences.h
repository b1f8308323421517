// The sentences in words that more than one piece of the house shows before
// the "Error N at pgm-ctr: L" line, built here once so that they read the
// same wherever a run meets the failure.
#pragma once

#include "text.h"

// "NAME is being changed by another run; try again later." (error 70), for a
// file that another run holds locked; the name as the program shows it.
Text BeingChangedSentence(const Text& shownName);

// The key input ended while the run still needed a key (error 57).
inline const Text keysRanOutSentence = "The keys ran out: standard input ended before the run was finished.";

// The terminal went away while the run waited for a key (error 57).
inline const Text terminalClosedSentence = "The terminal was closed before the run was finished.";
