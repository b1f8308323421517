// The /L log. Its line is built in full before the log is opened, and the
// files layer's append mode hands a text file's bytes to the host in one
// write at the close, so the log only ever grows by whole lines, even with
// several runs appending at once.
#include "brand_log.h"

#include <cstdio>
#include <string>

#include "brand.h"
#include "crc32_file.h"
#include "files.h"
#include "full_path.h"
#include "gif_walker.h"
#include "program.h"
#include "report.h"
#include "run.h"
#include "same_file.h"
#include "screen.h"

namespace {

const char fieldSeparator = '\t';

// A field never holds the separator or a line end.
Text Field(const Text& text) {
  Text field = text;
  for (char& c : field) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return field;
}

Text DateField(const ClockReading& when) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", when.year, when.month, when.day);
  return buffer;
}

// To the second, not rounded: a rounded 23:59:59.5 would need the next day's date.
Text TimeField(const ClockReading& when) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return buffer;
}

}  // namespace

Text BrandLogLine(const BrandLogEntry& entry) {
  const Text fields[] = {
      DateField(entry.when), TimeField(entry.when), entry.gifName,  entry.fullPath, std::to_string(entry.size),
      entry.resolutionText,  entry.crcBefore,       entry.crcAfter, entry.boardName};
  Text line;
  for (const Text& field : fields) {
    if (!line.empty()) line += fieldSeparator;
    line += Field(field);
  }
  return line + "\n";
}

void RefuseLogIntoPicture() {
  if (runOptions.logFileName.empty()) return;
  Text why;
  if (SameFile(runOptions.logFileName, runOptions.gifName)) {
    why = "Error: Log file is the GIF file!";
  } else {
    // The log grows by one line a brand and is never written through
    // anything but a plain file of its own.
    switch (FactsOfName(runOptions.logFileName, false).kind) {
      case NameKind::Link:
        why = "Error: Log file " + DisplayName(runOptions.logFileName) + " is a link; it is not followed!";
        break;
      case NameKind::Folder:
        why = "Error: Log file " + DisplayName(runOptions.logFileName) + " is a folder, not a file!";
        break;
      case NameKind::Special:
        why = "Error: Log file " + DisplayName(runOptions.logFileName) + " is a device or a pipe, not a file!";
        break;
      case NameKind::Plain:
      case NameKind::Missing: return;
    }
  }
  MoveCursor(4, 1);
  PrintLine(why);
  EndProgram(255);
}

Text CrcBeforeBrand() {
  if (gifFacts.brandRecord.empty()) return crcText;
  return FileCrcText(runOptions.gifName);
}

void LogBrand(const Text& crcBefore) {
  const Text& name = runOptions.gifName;
  BrandLogEntry entry;
  entry.when = ReadClock();
  entry.gifName = BrandedName();
  entry.fullPath = FullPath(name);
  entry.size = FileSizeBytes(name);
  entry.resolutionText = gifFacts.resolutionText;
  entry.crcBefore = crcBefore;
  entry.crcAfter = FileCrcText(name);
  entry.boardName = boardName;
  Text line = BrandLogLine(entry);
  try {
    int f = FreeFileNumber();
    OpenFileNoLink(f, runOptions.logFileName, FileMode::Append);
    WriteText(f, line);
    CloseFile(f);
  } catch (const RunFailure&) {
    PrintLine("Error: Log file " + DisplayName(runOptions.logFileName) + " could not be written!");
    throw;
  }
}
