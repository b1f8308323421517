// The log of /L: one line for every picture branded, appended once the brand
// is complete, in a tab-separated form that grep, awk and spreadsheets read.
#pragma once

#include <cstdint>

#include "clock.h"
#include "files.h"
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
  Text identity;  // the picture's identity (PictureIdentity), what /D looks for
};

// Date, time, name, full path, size, resolution, CRC before, CRC after,
// board and identity, in that order, joined by tabs and ended by a line
// feed. Control characters in a field (a tab or line end in a name) become
// "?", so every line keeps its ten fields.
Text BrandLogLine(const BrandLogEntry& entry);

// Before the first change: ends the run, with nothing read or written,
// when the log named by /L could not take the run's line: a log that is
// the picture itself, a link, a folder, a pipe or a device (error 75), a
// read-only log (75), a missing folder (76), a folder or disk this user may
// not write (70). Nothing is created. Does nothing without /L.
void CheckLogBeforeChanges();

// The picture's CRC text as it is now, before the brand: the report's CRC
// when that is the file's own, else worked out afresh (the report showed the
// one an earlier brand stored).
Text CrcBeforeBrand();

// The log opened for the run's line (file number 0 without /L).
struct BrandLog {
  int f = 0;
  bool made = false;  // this run created it, empty
  NameFacts facts;    // the file opened, to know it again
};

// Opens the log just before the brand, making it when it is missing, so
// that once the brand is written only the write of the line can fail (a
// full disk, a disk error). Never through a link.
BrandLog OpenLogForBrand();
// A brand that did not happen leaves no log behind that this run made and
// put nothing in. Quiet.
void ForgetUnusedLog(BrandLog& log);
// Writes the run's line to the log with one write and closes it, so that
// runs at the same time never mix their lines. A line that cannot be
// written ends the run through the failure path with a sentence that says
// the brand stays.
void LogBrand(BrandLog& log, const Text& crcBefore);
