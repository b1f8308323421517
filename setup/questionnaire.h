// Pradel's questionnaire and the configuration file it writes for the upload
// tester: one line of tester switches, then one description-file line per
// board node, each line ended by CR LF.
#pragma once

#include <vector>

#include "text.h"

struct Configuration {
  Text switchLine;
  int nodeCount = 0;
  std::vector<Text> descFiles;  // one per node, 1 .. nodeCount
  Text configFileName;
};

// Pradel's version, in tenths (20 is shown as 2.0).
constexpr int pradelVersionNumber = 20;

// The whole run: banner, questions, the configuration file, normal end.
void RunPradel();

// Asks every question in order and returns the answers as the file's values.
Configuration AskConfiguration();

// Yes is exactly "Y" once upper-cased.
bool IsYes(const Text& answer);
// A numeric answer as the tester reads it: the value of its leading number,
// rounded to a whole number, written as plain digits without sign.
Text NumericText(const Text& answer);
// The node count of an answer, rounded to a whole number; a count outside
// the signed 16-bit range is an overflow (error 6).
int NodeCountOf(const Text& answer);

// Writes the configuration file without ever leaving it half-written: the
// lines go to a temporary file beside it (beside the file it leads to, for a
// link), which then takes its place in one step, with the old file's owner,
// group and permissions. One run at a time changes a file. A name that
// cannot be replaced so (a folder, a device or pipe, a file with other
// names, a link to nothing) is refused with a message before anything is
// written. On every failure the old file stays as it was and the temporary
// file is removed; one that a killed run left is removed by the next run.
void WriteConfigFile(const Configuration& configuration);
