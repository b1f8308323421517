// Sylvane: turns the upload tester's log into a log without repeats, a CRC tree and a duplicates file.
#include "convert.h"
#include "program_info.h"

namespace {

// The prompt and exit codes are repeated here as plain text, so a change to either must be carried
// over by hand. Code 70, for example, is the error number that RefuseLockTaken reports.
const HelpParts helpParts{"Usage: sylvane LOGFILE\n",
                          "Converts the upload tester's log LOGFILE (records of 70 bytes) into a new\n"
                          "log without repeated pictures, a CRC tree file (.TRE) and a duplicates\n"
                          "file (.DUP); the old log is kept with the extension .OLD. Asks \"Do you\n"
                          "want to proceed (y/N)?\" first: only Y goes on. The whole command line is\n"
                          "the log's name.\n",
                          "", "",
                          "0 converted (or by another run while this one waited), or\n"
                          "not confirmed; 1 log missing or refused; 70 another run holds the log;\n"
                          "255 no log named"};

}  // namespace

int main(int argc, char** argv) {
  // RunSylvane is handed over, not called here, and whatever InstalledProgramMain returns becomes
  // the exit code of the process.
  return InstalledProgramMain(
      argc, argv,
      ProgramInfo{"sylvane", "Sylvane " + VersionText(sylvaneVersionNumber), HelpText("sylvane", helpParts)},
      RunSylvane);
}
