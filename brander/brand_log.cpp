// The /L log. Everything that could keep it from taking the run's line is
// looked at before the first change; it is opened (made, when missing) just
// before the brand, so that after the brand only the write of the line can
// fail. The files layer's append mode hands a text file's bytes to the host
// in one write at the close, so the log only ever grows by whole lines,
// even with several runs appending at once.
#include "brand_log.h"

#include <cstdio>
#include <string>

#include "board_index.h"
#include "brand.h"
#include "crc32_file.h"
#include "files.h"
#include "full_path.h"
#include "gif_walker.h"
#include "program.h"
#include "replacing_files.h"
#include "report.h"
#include "run.h"
#include "same_file.h"
#include "write_refusal.h"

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
      DateField(entry.when), TimeField(entry.when), entry.gifName,  entry.fullPath,  std::to_string(entry.size),
      entry.resolutionText,  entry.crcBefore,       entry.crcAfter, entry.boardName, entry.identity};
  Text line;
  for (const Text& field : fields) {
    if (!line.empty()) line += fieldSeparator;
    line += Field(field);
  }
  return line + "\n";
}

namespace {

const FileRole logRole{"The log ", "to log the brand"};
constexpr int logIsThePictureAt = 354;
constexpr int logKindAt = 355;    // to 358
constexpr int logAccessAt = 359;  // to 362

}  // namespace

// The log grows by one line a brand and is never written through anything
// but a plain file of its own.
void CheckLogBeforeChanges() {
  CheckAppendBeforeChanges(logRole, runOptions.logFileName, runOptions.gifName,
                           CheckSites{logIsThePictureAt, logKindAt, logAccessAt});
}

Text CrcBeforeBrand() {
  if (gifFacts.brandRecord.empty()) return crcText;
  return FileCrcText(runOptions.gifName);
}

BrandLog OpenLogForBrand() {
  BrandLog log;
  const Text& name = runOptions.logFileName;
  if (name.empty()) return log;
  bool there = FactsOfName(name, false).kind != NameKind::Missing;
  log.f = FreeFileNumber();
  OpenFileNoLink(log.f, name, FileMode::Append);
  log.facts = FactsOfFile(log.f);
  log.made = !there;
  return log;
}

void ForgetUnusedLog(BrandLog& log) {
  if (log.f == 0) return;
  int f = log.f;
  log.f = 0;
  try {
    CloseFile(f);
  } catch (const RunFailure&) {
    // The end of the run has closed it already.
  }
  if (!log.made) return;
  try {
    NameFacts now = FactsOfName(runOptions.logFileName, false);
    if (now.kind == NameKind::Plain && now.size == 0 && SameFile(now, log.facts)) DeleteFiles(runOptions.logFileName);
  } catch (const RunFailure&) {
  }
}

void LogBrand(BrandLog& log, const Text& crcBefore) {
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
  entry.identity = PictureIdentity(gifFacts);
  Text line = BrandLogLine(entry);
  try {
    WriteText(log.f, line);
    int f = log.f;
    log.f = 0;
    CloseFile(f);
  } catch (const RunFailure& failure) {
    // Whatever the files layer said, the user must learn that the brand
    // stands: a second run would brand the picture again.
    RunFailure told = failure;
    told.sentence = told.sentence.empty() ? "The log " + DisplayName(runOptions.logFileName) + " could not be written."
                                          : told.sentence;
    told.sentence += " The picture is branded; do not brand it again.";
    throw told;
  }
}
