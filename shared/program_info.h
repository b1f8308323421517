// What a Linux tool tells about itself before it starts: --help and --version.
// The front door of each program asks first; only then does the DOS run begin.
#pragma once

#include "text.h"

struct ProgramInfo {
  Text commandName;     // the installed command, for messages on standard error ("vexlo")
  Text nameAndVersion;  // the first words of the banner ("Vexlo 1.2")
  Text helpText;        // usage and options, every line ended by a line feed
};

constexpr int notAnInfoRequest = -1;

// A version number kept in tenths as the programs show it: 12 is "1.2".
Text VersionText(int versionNumber);

// When the only argument is --help or --version, writes the help text, or
// the name and version and a line feed, to standard output and returns the
// exit code: 0, or the DOS error number of a write that failed (after a
// message on standard error). Nothing else is touched: no screen, no key,
// no file. For every other command line returns notAnInfoRequest without
// doing anything, so those keep their DOS meaning.
int AnswerInfoRequest(int argc, char** argv, const ProgramInfo& info);

// Every program's main: answers --help or --version, or else hands the
// command line to the front door (ProgramMain) with the program's run.
int InstalledProgramMain(int argc, char** argv, const ProgramInfo& info, void (*run)());

// After a program's message that a name was not found: when the name starts
// with "-" (most often an option typed as on other Linux tools, such as -h)
// and names nothing, one more line points to --help:
// "For help, type: vexlo --help".
void PrintHelpHint(const Text& name, const Text& commandName);
