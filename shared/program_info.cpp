// --help and --version: plain text on standard output, every write checked,
// so that `vexlo --version > /dev/full` fails loudly instead of printing
// nothing and exiting 0.
#include "program_info.h"

#include <signal.h>

#include <cerrno>

#include "files.h"
#include "host_calls.h"
#include "program.h"
#include "screen.h"
#include "write_all.h"

namespace {

constexpr int standardOutput = 1;

}  // namespace

Text HelpText(const Text& commandName, const HelpParts& parts) {
  return parts.usage + "       " + commandName + " --help | --version\n" + parts.description + "\n" + parts.options +
         "  --help     show this text\n"
         "  --version  show the name and version\n"
         "\n" +
         parts.notes +
         "Without a terminal, keys come from standard input and the screen goes to\n"
         "standard output when the run ends.\n"
         "Exit status: " +
         parts.exitStatus + "; any other: a DOS error number.\n" + "See " + commandName + "(1).\n";
}

Text VersionText(int versionNumber) { return FormatNumber("#.#", versionNumber / 10.0); }

int AnswerInfoRequest(int argc, char** argv, const ProgramInfo& info) {
  if (argc != 2) return notAnInfoRequest;
  Text argument = argv[1];
  Text answer;
  if (argument == "--help") {
    answer = info.helpText;
  } else if (argument == "--version") {
    answer = info.nameAndVersion + "\n";
  } else {
    return notAnInfoRequest;
  }
  // A reader that went away is a failed write like any other, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  int failure = WriteAll(standardOutput, answer.data(), answer.size());
  if (failure == 0 && HostClose(standardOutput) != 0 && errno != EINTR) failure = errno;
  if (failure == 0) return 0;
  return ReportOutputFailure(info.commandName, failure, 0);
}

int InstalledProgramMain(int argc, char** argv, const ProgramInfo& info, void (*run)()) {
  int answered = AnswerInfoRequest(argc, argv, info);
  if (answered != notAnInfoRequest) return answered;
  return ProgramMain(argc, argv, run);
}

void PrintHelpHint(const Text& name, const Text& commandName) {
  if (name.empty() || name[0] != '-' || FileExists(name)) return;
  PrintLine("For help, type: " + commandName + " --help");
}
