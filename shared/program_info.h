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

// The --help text of a program, its own parts framed by the lines all three
// share: the usage lines, then "COMMAND --help | --version", the
// description, the options with --help and --version after the program's
// own, the notes, the line on running without a terminal, the exit status
// (the program's codes, then "; any other: a DOS error number.") and
// "See COMMAND(1).". Every part but the exit status ends with a line feed
// (or is empty); the exit status may hold line feeds of its own.
struct HelpParts {
  Text usage;
  Text description;
  Text options;
  Text notes;
  Text exitStatus;
};
Text HelpText(const Text& commandName, const HelpParts& parts);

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
