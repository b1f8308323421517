// The log of /L: one line for every picture branded, appended once the brand
// is complete, in a tab-separated form that grep, awk and spreadsheets read.
#pragma once

#include <cstdint>

#include "clock.h"
#include "text.h"

struct BrandLogEntry {
  ClockReading when;    // when the line was made (local time)
  Text gifName;         // as the brand's Name line holds it (BrandedName)
  Text fullPath;        // the picture's absolute host path
  int64_t size = 0;     // bytes of the branded file
  Text resolutionText;  // width x height x colours
  Text crcBefore;       // the file just before the brand (after any cut)
  Text crcAfter;        // the branded file
  Text boardName;
};

// Date, time, name, full path, size, resolution, CRC before, CRC after and
// board, in that order, joined by tabs and ended by a line feed. Control
// characters in a field (a tab or line end in a name) become "?", so every
// line keeps its nine fields.
Text BrandLogLine(const BrandLogEntry& entry);

// Appending the log to the picture would damage the picture: such a command
// line ends the run before anything is read ("Error: Log file is the GIF
// file!", exit code 255). Does nothing without /L.
void RefuseLogIntoPicture();

// The picture's CRC text as it is now, before the brand: the report's CRC
// when that is the file's own, else worked out afresh (the report showed the
// one an earlier brand stored).
Text CrcBeforeBrand();

// Appends the run's line to the log named by /L with one write, so that runs
// at the same time never mix their lines. A log that cannot be written ends
// the run through the failure path after a message that names it; the brand
// stays as written.
void LogBrand(const Text& crcBefore);
