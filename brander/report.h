// The test step and the information report (which cuts bytes after the trailer).
#pragma once

#include <cstdint>

#include "text.h"

extern Text liteText;  // "Yes" / "No"
extern Text crcText;   // the CRC text the report shows and the brand stores

// Announces the test and walks the file; ends the run for a rejected file.
void TestGif();
// Prints the report, cuts bytes after the trailer, sets crcText.
void ReportFacts();
// The report's line about an earlier brand (GifFacts::brandRecord): where
// its data lies, in decimal with thousands separators, then the rest of the
// record as text.
Text BrandRecordLine(const Text& record);
// Cuts the file to length bytes in place; 0 on success, -1 on failure
// (no such file, or length not below the file's length: nothing is cut).
// A file that cannot be written ends the run through the failure path.
int TruncateFile(const Text& name, int64_t length);
