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

// Writes the configuration file without ever leaving an existing one
// half-written: the lines go to a temporary file beside it, which then
// replaces the old file in one step. On a failure the temporary file is
// removed and the old file stays as it was.
void WriteConfigFile(const Configuration& configuration);
// A name in the target's folder that no file holds yet, for the new content.
Text TemporaryNameFor(const Text& target);
