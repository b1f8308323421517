// The test step and the information report. The report is the one place
// where Vexlo shortens a picture: bytes after the GIF trailer are cut off,
// and only from a file the walker accepted.
#include "report.h"

#include <string>

#include "crc32_file.h"
#include "dos_errors.h"
#include "extract_file.h"
#include "files.h"
#include "gif_verify.h"
#include "gif_walker.h"
#include "program.h"
#include "refusal_words.h"
#include "run.h"
#include "screen.h"

Text liteText;
Text crcText;

namespace {

// Where the report fails on its own: its number after "pgm-ctr:".
constexpr int atCutNotMade = 301;

// Whole numbers in full, without a leading blank.
Text DecimalText(int64_t value) { return std::to_string(value); }

// Sets the note of the extra-bytes line: the cut happens before the note is
// printed, so " Trimmed" appears only for a cut that was made.
void CutAfterTrailer(int64_t extraBytes) {
  if (extraBytes <= 0) return;
  // A cut that did not happen must not leave the brand writer to work on
  // the uncut file: end the run here, with the picture as it was.
  if (TruncateFile(runOptions.gifName, gifFacts.imageSize) != 0) RunError(errorFileAccess, atCutNotMade);
  PrintText(" Trimmed");
}

// The CRC the report shows and the brand stores: the one an earlier brand
// kept (the picture as it was first branded), else the file's CRC after
// the cut. A brand without a stored CRC falls back to the file's own.
//
// The walk has summed the stream up to its trailer as it read it, so after
// the cut, or when nothing followed the trailer, the file is not read again;
// only bytes after the trailer that are still there would be.
Text ReportCrcText() {
  if (!gifFacts.brandRecord.empty() && !gifFacts.storedCrcText.empty()) {
    return gifFacts.storedCrcText;
  }
  return FileCrcTextAfter(runOptions.gifName, gifFacts.imageSize, gifFacts.streamCrc);
}

}  // namespace

Text BrandRecordLine(const Text& record) {
  Text digits = std::to_string(UnpackLong(record));
  Text grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  // The rest is the brand's own text; the screen shows any control code in
  // it as its glyph, so nothing in it moves the cursor.
  Text rest = record.size() > 4 ? record.substr(4) : Text();
  return "Brand block at byte " + grouped + "." + (rest.empty() ? Text() : " " + rest);
}

void TestGif() {
  MoveCursor(4, 1);
  PrintLine("Testing File: " + DisplayName(runOptions.gifName) + "...");
  ExtractFile extractFile = PrepareExtractFile(runOptions.extractFileName);
  int16_t result = 0;
  // With /V the walk feeds the verifier from its own reads.
  PictureDataCheck check;
  try {
    result = runOptions.verifyData ? WalkAndVerifyGif(runOptions.gifName, runOptions.extractFileName, gifFacts, check)
                                   : WalkGif(runOptions.gifName, runOptions.extractFileName, gifFacts);
  } catch (...) {
    ForgetUnusedExtractFile(extractFile);
    throw;
  }
  ForgetUnusedExtractFile(extractFile);
  // The verifier's line stands on the walker's row, after its sentence.
  if (result == walkDone && check.verdict == DataVerdict::Damaged) {
    PrintRefusalSentence(check.refusal);
    PrintLine(check.message);
    result = walkDamaged;
  }
  PrintLineEnd();
  if (result == walkDamaged) {
    PrintLine("Invalid Image!");
    EndProgram(1);
  }
  if (result == walkBadHeader) {
    PrintRefusalSentence(gifFacts.refusal);
    PrintLine("Invalid Header!");
    EndProgram(1);
  }
  if (result == walkNoFile) {
    // The file went away after the existence check.
    PrintLine(DisplayName(runOptions.gifName) + " File Not Found!");
    EndProgram(1);
  }
  liteText = gifFacts.liteFlag ? "Yes" : "No";
}

void ReportFacts() {
  PrintLine("   Version: " + gifFacts.signatureText);
  PrintLine(" GIFLITE'd: " + liteText);
  PrintLine("Resolution: " + gifFacts.resolutionText);
  PrintLine(" File Size: " + TrimLeft(FileSizeText(runOptions.gifName)) + " bytes");
  PrintLine("Image Size: " + DecimalText(gifFacts.imageSize) + " bytes");
  int64_t extraBytes = FileSizeBytes(runOptions.gifName) - gifFacts.imageSize;
  PrintText("Xtra Bytes:" + Text(extraBytes >= 0 ? " " : "") + DecimalText(extraBytes) + " bytes");
  CutAfterTrailer(extraBytes);
  PrintLineEnd();
  crcText = ReportCrcText();
  PrintLine("32-bit CRC: " + crcText + "H");
  if (!gifFacts.brandRecord.empty()) {
    PrintLine("Previously Vexloed!");
    PrintLine(BrandRecordLine(gifFacts.brandRecord));
  }
}

int TruncateFile(const Text& name, int64_t length) {
  if (length < 0) return -1;
  int f = FreeFileNumber();
  if (!OpenExistingFile(f, name, FileMode::Binary)) return -1;
  int result = -1;
  BeginFileChange();
  if (FileLength(f) > length) {
    SetFileLength(f, length);
    if (FileLength(f) == length) result = 0;
  }
  EndFileChange();
  CloseFile(f);
  return result;
}
