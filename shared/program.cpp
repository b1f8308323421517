// The program's start and end: command tail, exit code, signals, the general
// failure path and the front door every main goes through.
#include "program.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "console.h"
#include "dos_errors.h"
#include "files.h"
#include "headless.h"
#include "host_calls.h"
#include "host_error.h"
#include "screen.h"
#include "terminal.h"
#include "write_all.h"

namespace {

// Where the front door fails: its own numbers after "pgm-ctr:".
constexpr int atOutOfMemory = 200;
constexpr int atUnexpectedFailure = 201;
constexpr int atNoTerminal = 202;

Text commandTail;
std::vector<Text> commandWords;
int exitCode = 0;

volatile sig_atomic_t pendingSignal = 0;
int fileChangeDepth = 0;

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

Text JoinWords(const std::vector<Text>& words) {
  Text tail;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail += " ";
    tail += words[i];
  }
  return tail;
}

// A standard stream that is closed when the program starts gets a stand-in,
// so that no file the run opens can take its number (and receive the
// transcript). Standard output's stand-in refuses writes, so that the
// transcript that cannot be shown is still reported as not shown.
void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int standIn = open("/dev/null", (fd == 2 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (standIn >= 0 && standIn != fd) {
      dup2(standIn, fd);
      close(standIn);
    }
  }
}

Text ProgramNameOf(const char* path) {
  Text name = path != nullptr ? path : "";
  size_t slash = name.rfind('/');
  return slash == Text::npos ? name : name.substr(slash + 1);
}

}  // namespace

int ReportOutputFailure(const Text& programName, int hostError, int exitCode) {
  std::string message = programName + ": cannot write to standard output: " + std::strerror(hostError) + "\n";
  // Straight to the host, past the fault seam: the one line that says what
  // went wrong must get out even when a fault plan fails every write.
  ssize_t ignored = write(2, message.data(), message.size());
  (void)ignored;
  return exitCode != 0 ? exitCode : ErrorNumberFor(hostError, HostAction::Write);
}

Text CommandTail() {
  size_t at = commandTail.find_first_not_of(' ');
  return at == Text::npos ? Text() : commandTail.substr(at);
}

void SetCommandTail(const Text& tail) {
  commandTail = tail;
  commandWords = SplitAtBlanks(tail);
}

std::vector<Text> CommandWords() { return commandWords; }

void SetCommandWords(const std::vector<Text>& words) {
  commandWords = words;
  commandTail = JoinWords(words);
}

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

void EndProgram(int exitCode) {
  SetExitCode(exitCode);
  EndProgram();
}

void RunError(int errorNumber, int location) { throw RunFailure{errorNumber, location}; }

void RunError(int errorNumber, int location, const Text& sentence) {
  throw RunFailure{errorNumber, location, sentence};
}

// A failed run must not look like success to a batch file: when the program
// set no exit code, the error number is the exit code.
int FailurePath(const RunFailure& failure) {
  // The message starts a row of its own. A deferred move after a full row
  // already leads to one (PrintText carries it out); a line end on top of it
  // would leave an empty row.
  const ScreenModel& screen = Screen();
  if (screen.column != 1 && !screen.pendingWrap) PrintLineEnd();
  if (!failure.sentence.empty()) PrintLine(failure.sentence);
  PrintText("Error " + std::to_string(failure.errorNumber) + " at pgm-ctr: " + std::to_string(failure.location));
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

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

void ShareOneHeapAmongThreads() {
#ifdef M_ARENA_MAX
  static const bool shared = mallopt(M_ARENA_MAX, 1) == 1;
  (void)shared;
#endif
}

void ResetProgramState() {
  exitCode = 0;
  CloseAllFilesQuietly();
  ForgetResolvedNames();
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
    return FailurePath(RunFailure{errorOutOfMemory, atOutOfMemory});
  } catch (const std::exception&) {
    return FailurePath(RunFailure{errorBadArgument, atUnexpectedFailure});
  }
}

int ProgramMain(int argc, char** argv, void (*run)()) {
  GuardStandardStreams();
  InstallSignalHandlers();
  SetCommandWords(std::vector<Text>(argv + (argc > 0 ? 1 : 0), argv + argc));
  bool terminal = isatty(0) && isatty(1);
  int code;
  if (terminal && !StartTerminal()) {
    // Without a terminal that can be driven there is no run; it fails like
    // any run whose device is not there, its message written as a
    // headless run's screen.
    terminal = false;
    StartHeadless("", -1);
    code = FailurePath(RunFailure{errorDeviceUnavailable, atNoTerminal});
  } else {
    if (terminal) {
      SetConsoleMode(ConsoleMode::Terminal);
    } else {
      StartHeadless("", 0);
    }
    code = RunToExitCode(run);
  }
  if (terminal) {
    StopTerminal();
  } else {
    std::string transcript = ScreenTranscript();
    int failure = WriteAll(1, transcript.data(), transcript.size());
    if (failure != 0) code = ReportOutputFailure(ProgramNameOf(argc > 0 ? argv[0] : nullptr), failure, code);
  }
  return code;
}

int FullScreenProgramMain(const Text& commandName, const std::vector<Text>& words, void (*run)()) {
  GuardStandardStreams();
  InstallSignalHandlers();
  SetCommandWords(words);
  Text problem;
  if (!isatty(0) || !isatty(1)) {
    problem = "needs a terminal: standard input and output are not one.";
  } else if (!TerminalCanAddressCursor() || !StartTerminal()) {
    const char* term = std::getenv("TERM");
    problem = "needs a terminal that can place the cursor, which this one (TERM=" + Text(term != nullptr ? term : "") +
              ") cannot.";
  }
  if (!problem.empty()) {
    Text sentence = commandName + " " + problem + "\n";
    WriteAll(2, sentence.data(), sentence.size());
    return 255;
  }
  SetConsoleMode(ConsoleMode::Terminal);
  int code = RunToExitCode(run);
  StopTerminal();
  return code;
}
