// Pradel: writes the upload tester's configuration file from a questionnaire.
#include "program_info.h"
#include "questionnaire.h"

namespace {

// NORVATH.CFG is spelled out here and again in questionnaire.cpp, as the last question's default
// and as the fallback for an empty answer; change them together.
const HelpParts helpParts{
    "Usage: pradel\n",
    "Asks the questions that set up the upload tester Norvath and writes its\n"
    "configuration file (NORVATH.CFG, or the name given to the last question)\n"
    "in the current folder. Each answer is typed in a field that shows its\n"
    "default: Enter keeps it, typing replaces it. Other arguments are ignored.\n",
    "",
    "",
    "0 written",
};

}  // namespace

int main(int argc, char** argv) {
  // RunPradel takes no parameters, so command-line arguments cannot reach the questions or the
  // file name.
  return InstalledProgramMain(
      argc, argv, ProgramInfo{"pradel", "Pradel " + VersionText(pradelVersionNumber), HelpText("pradel", helpParts)},
      RunPradel);
}
