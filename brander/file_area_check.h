// vexlo --check: a whole file area looked at without touching it. Every
// picture named, or found in a folder named, gets the verdict a /V run
// would give it and its facts, one row (or one JSON line) each, in the
// order they were found; the pictures are checked in parallel on the
// processors the run may use, through the workers' scheduler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

// The first argument that makes a run a check.
inline const Text checkOption = "--check";

enum class CheckVerdict : uint8_t { Good, Damaged, NotGif, Duplicate, Busy, Unreadable };

// One picture's row: its verdict and the facts the walk reached.
struct CheckedPicture {
  std::string path;  // as given, or the folder's path and the entry's name
  CheckVerdict verdict = CheckVerdict::Unreadable;
  Text reason;           // the sentence, "" when good
  bool walked = false;   // the file was opened and walked: size and crc are known
  bool header = false;   // the screen descriptor was read: width, height, colours
  bool counted = false;  // images is known
  int64_t size = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t colours = 0;
  int64_t images = 0;
  Text crc;  // the CRC text the report would show; a damaged picture's own CRC
  bool branded = false;
  Text brandBoard;
  Text brandDate;
  Text identity;  // the CRC text the duplicates are found by, and the CRC after the cut
  Text ownCrc;
  std::string duplicateOf;  // an earlier path, or ""
};

// The words of a verdict as --json writes them ("not-gif").
Text CheckVerdictWord(CheckVerdict verdict);
// One picture as a --json line (ended by a line feed): the path in UTF-8,
// bytes that are not UTF-8 as U+FFFD and then path_bytes in hexadecimal.
std::string CheckJsonLine(const CheckedPicture& picture);
// One picture as the rows for people (ended by a line feed): the verdict
// and facts, the path as it is on disk, and under a refused picture its
// reason, indented.
std::string CheckRows(const CheckedPicture& picture);

// The run of `vexlo --check ...` from its arguments (argv[1] is --check);
// returns the exit status: 0 all good, 1 some refused or a duplicate, 2 some
// busy or unreadable, 255 a usage error, 54 a refused index, or the DOS
// error number of an output that could not be written.
int CheckFileArea(int argc, char** argv);

// A branding or /CRC run takes one picture. With more than one picture's
// name on the command line (a wildcard the shell expanded) it says so and
// ends (255) before anything is looked at, the names as the screen shows them.
void RefuseSeveralPictures(const std::vector<Text>& names);
