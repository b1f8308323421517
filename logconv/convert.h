// Sylvane's conversion run: the tester's log becomes a backup (.OLD), a new
// log without repeated pictures, a CRC tree (.TRE) and a duplicates file (.DUP).
#pragma once

#include <cstdint>

#include "text.h"

// Sylvane's version, in tenths (12 is shown as 1.2).
constexpr int sylvaneVersionNumber = 12;

void RunSylvane();

// True when the log itself carries one of the extensions that the run gives
// its own files (.OLD, .TRE, .DUP): converting it would destroy it.
bool HasReservedExtension(const Text& name);
// The time the operator is promised, in minutes at 1050 lines a minute, laid
// out as "###.##" (the units digit always shown: "  0.48").
Text EstimateText(int64_t lineCount);
