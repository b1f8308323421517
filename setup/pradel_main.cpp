// Pradel: writes the upload tester's configuration file from a questionnaire.
#include "program_info.h"
#include "questionnaire.h"

namespace {

const char* const helpText =
    "Usage: pradel\n"
    "       pradel --help | --version\n"
    "Asks the questions that set up the upload tester Norvath and writes its\n"
    "configuration file (NORVATH.CFG, or the name given to the last question)\n"
    "in the current folder. Each answer is typed in a field that shows its\n"
    "default: Enter keeps it, typing replaces it. Other arguments are ignored.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the name and version\n"
    "\n"
    "Without a terminal, keys come from standard input and the screen goes to\n"
    "standard output when the run ends.\n"
    "Exit status: 0 written; any other: a DOS error number.\n"
    "See pradel(1).\n";

}  // namespace

int main(int argc, char** argv) {
  return InstalledProgramMain(argc, argv, ProgramInfo{"pradel", "Pradel " + VersionText(pradelVersionNumber), helpText},
                              RunPradel);
}
