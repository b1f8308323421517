// The program's start and end: command tail, exit code, signals, the general
// failure path and the front door every main goes through.
#include "program.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "console.h"
#include "files.h"
#include "screen.h"

namespace {

Text commandTail;
int exitCode = 0;
ConsoleMode consoleMode = ConsoleMode::Headless;

volatile sig_atomic_t pendingSignal = 0;
int fileChangeDepth = 0;

// Errors for failures that come from the language rather than the platform.
constexpr int errorOutOfMemory = 7;
constexpr int errorArgument = 5;

void NoteSignal(int signalNumber) { pendingSignal = signalNumber; }

// No SA_RESTART: a blocked read for a key returns, and the wait checks the flag.
void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
  // A write past the file size limit or into a closed pipe must fail as a
  // write (the files layer reports it), not kill the process mid-change.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

// Closing during the end of a run must not throw past the front door.
void CloseAllFilesQuietly() {
  try {
    CloseAllFiles();
  } catch (const RunFailure&) {
  } catch (const ProgramEnd&) {
  }
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

Text JoinArguments(int argc, char** argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += " ";
    tail += argv[i];
  }
  return tail;
}

}  // namespace

ConsoleMode CurrentConsoleMode() { return consoleMode; }
void SetConsoleMode(ConsoleMode mode) { consoleMode = mode; }

Text CommandTail() {
  size_t at = commandTail.find_first_not_of(' ');
  return at == Text::npos ? Text() : commandTail.substr(at);
}

void SetCommandTail(const Text& tail) { commandTail = tail; }

Text SettingText(const Text& name) {
  const char* value = std::getenv(name.c_str());
  return value ? Text(value) : Text();
}

// The exit code is one byte.
void SetExitCode(int code) { exitCode = code & 0xFF; }
int ExitCode() { return exitCode; }

void EndProgram() {
  CloseAllFiles();
  throw ProgramEnd{ExitCode()};
}

void RunError(int errorNumber, int location) {
  throw RunFailure{errorNumber, location};
}

// A failed run must not look like success to a batch file: when the program
// set no exit code, the error number is the exit code.
int FailurePath(const RunFailure& failure) {
  // The message starts a row of its own. A deferred move after a full row
  // already leads to one (PrintText carries it out); a line end on top of it
  // would leave an empty row.
  const ScreenModel& screen = Screen();
  if (screen.column != 1 && !screen.pendingWrap) PrintLineEnd();
  PrintText("Error " + std::to_string(failure.errorNumber) + " at pgm-ctr: " +
            std::to_string(failure.location));
  CloseAllFilesQuietly();
  return ExitCode() != 0 ? ExitCode() : failure.errorNumber & 0xFF;
}

void BeginFileChange() { ++fileChangeDepth; }

void EndFileChange() {
  if (fileChangeDepth > 0) --fileChangeDepth;
  if (fileChangeDepth == 0) CheckSignals();
}

void CheckSignals() {
  if (pendingSignal == 0 || fileChangeDepth > 0) return;
  int signalNumber = pendingSignal;
  pendingSignal = 0;
  throw ProgramEnd{128 + signalNumber};
}

void ResetProgramState() {
  exitCode = 0;
  CloseAllFilesQuietly();
  pendingSignal = 0;
  fileChangeDepth = 0;
  ResetScreen();
}

int RunToExitCode(void (*run)()) {
  try {
    run();
    // A run that simply returns ends like EndProgram.
    CloseAllFiles();
    return ExitCode();
  } catch (const ProgramEnd& end) {
    // EndProgram has closed the files; a signal or Ctrl-C has not.
    CloseAllFilesQuietly();
    return end.exitCode & 0xFF;
  } catch (const RunFailure& failure) {
    return FailurePath(failure);
  } catch (const std::bad_alloc&) {
    return FailurePath(RunFailure{errorOutOfMemory, 0});
  } catch (const std::exception&) {
    return FailurePath(RunFailure{errorArgument, 0});
  }
}

int ProgramMain(int argc, char** argv, void (*run)()) {
  InstallSignalHandlers();
  SetCommandTail(JoinArguments(argc, argv));
  bool terminal = isatty(0) && isatty(1);
  if (terminal) {
    SetConsoleMode(ConsoleMode::Terminal);
    StartTerminal();
  } else {
    StartHeadless("", 0);
  }
  int code = RunToExitCode(run);
  if (terminal) {
    StopTerminal();
  } else {
    WriteAll(1, ScreenTranscript());
  }
  return code;
}
