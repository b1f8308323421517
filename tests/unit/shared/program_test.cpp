// The end of a run: exit codes, the failure path, signals and the front door.
#include "program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>

#include "files.h"
#include "harness.h"
#include "in_process_run.h"
#include "keyboard.h"
#include "screen.h"

namespace {

// These small functions are whole runs. The tests pass them as plain function pointers, so a run
// takes nothing and shows its result through the exit code, the screen and the files.
void ReturnQuietly() {}
void ReturnWithCode3() { SetExitCode(3); }
void EndWithCode9() {
  SetExitCode(9);
  // Without an argument the run ends with the code already set, here 9.
  EndProgram();
  PrintText("never");
}
// The exit code is one byte, however the run ends with it.
void EndWith300() { EndProgram(300); }
void FailWith53() {
  PrintText("opening");
  RunError(53, 812);
}
void FailAfterSettingCode1() {
  SetExitCode(1);
  // The exit code of 1 set before the failure wins over the error number, so this run ends with 1
  // and not 57.
  RunError(57, 1);
}
void RunOutOfMemory() { throw std::bad_alloc(); }
void ThrowOutOfRange() { throw std::out_of_range("substr"); }

TEST(RunToExitCode, TurnsEveryEndIntoTheExitCode) {
  struct EndCase {
    void (*run)();
    int exitCode;
  };
  // 300 leaves 44, since one byte holds 300 - 256. FailWith53 sets no code, so its error number
  // becomes the exit code; the two C++ exceptions end as errors 7 and 5.
  const EndCase cases[] = {{ReturnQuietly, 0}, {ReturnWithCode3, 3},       {EndWithCode9, 9},   {EndWith300, 44},
                           {FailWith53, 53},   {FailAfterSettingCode1, 1}, {RunOutOfMemory, 7}, {ThrowOutOfRange, 5}};
  for (const EndCase& c : cases) EXPECT_EQ(RunInProcess(c.run, "").exitCode, c.exitCode);
}

TEST(FailurePath, PrintsTheErrorAndThePlaceThatFailed) {
  RunResult result = RunInProcess(FailWith53, "");
  EXPECT_EQ(result.exitCode, 53);
  // "opening" leaves the cursor mid-row, so the error starts a row of its own. RunError's second
  // argument is the number printed after "pgm-ctr:".
  EXPECT_EQ(result.Rows(), (std::vector<std::string>{"opening", "Error 53 at pgm-ctr: 812"}));
}

void FailSayingWhy() {
  PrintText("opening");
  RunError(75, 123, "PIC.GIF is a folder, not a file.");
}

TEST(FailurePath, SaysWhatIsWrongOnTheRowBeforeTheError) {
  RunResult result = RunInProcess(FailSayingWhy, "");
  EXPECT_EQ(result.exitCode, 75);
  EXPECT_EQ(result.Rows(),
            (std::vector<std::string>{"opening", "PIC.GIF is a folder, not a file.", "Error 75 at pgm-ctr: 123"}));
}

void FailAtColumn1() {
  MoveCursor(5, 1);
  RunError(5, 1);
}
void FailMidRow() {
  MoveCursor(5, 1);
  PrintText("half");
  RunError(5, 1);
}
void FailWithPendingWrap() {
  MoveCursor(5, 1);
  // The 80 characters fill row 5 and leave the move to row 6 pending. The message must use that
  // move; a line end of its own would put it on row 7.
  PrintText(Text(80, '='));
  RunError(5, 1);
}

TEST(FailurePath, StartsOnAFreshRowButNeverSkipsOne) {
  struct PlaceCase {
    void (*run)();
    int messageRow;
  };
  for (const PlaceCase& c :
       {PlaceCase{FailAtColumn1, 5}, PlaceCase{FailMidRow, 6}, PlaceCase{FailWithPendingWrap, 6}}) {
    RunInProcess(c.run, "");
    // The blank after the 5 is part of the check, so a two-digit error beginning with 5 would not
    // match.
    EXPECT_EQ(Left(ScreenRowText(c.messageRow), 8), "Error 5 ") << c.messageRow;
    // The cursor stays on the message's row: no line end follows the message.
    EXPECT_EQ(CursorRow(), c.messageRow);
  }
}

void OpenThenFail() {
  OpenFile(1, "KEEP.DAT", FileMode::Output);
  WriteText(1, "data");
  // The run fails with file 1 still open, so closing it falls to the failure path.
  RunError(61, 1);
}

TEST(FailurePath, ClosesEveryFile) {
  ScratchDir scratch;
  // KEEP.DAT is opened by a bare name, so the working directory must be the scratch folder before
  // the run starts.
  WorkingDir inScratch(scratch.path());
  EXPECT_EQ(RunInProcess(OpenThenFail, "").exitCode, 61);
  // File number 1 being free again shows the file was closed; the bytes below show its text was
  // not lost on the way.
  EXPECT_EQ(FreeFileNumber(), 1);
  EXPECT_EQ(ReadFileBytes(scratch / "KEEP.DAT"), "data");
}

TEST(ProgramState, ResetClearsTheRunState) {
  ScratchDir scratch;
  WorkingDir inScratch(scratch.path());
  SetExitCode(4);
  OpenFile(1, "A.DAT", FileMode::Binary);
  PrintText("left over");
  ResetProgramState();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(FreeFileNumber(), 1);
  EXPECT_EQ(ScreenRowText(1), "");
  EXPECT_NO_THROW(CheckSignals());
}

TEST(ProgramState, ExitCodeAndCommandTail) {
  // 259 is kept as its low byte, 259 - 256 = 3.
  SetExitCode(256 + 3);
  EXPECT_EQ(ExitCode(), 3);
  SetExitCode(0);
  SetCommandTail("   PIC.GIF /CRC  ");
  // The blanks before the tail are dropped, those inside and after it stay.
  EXPECT_EQ(CommandTail(), "PIC.GIF /CRC  ");
  SetCommandTail("");
  EXPECT_EQ(CommandTail(), "");
  setenv("PLATFORM_TEST_SETTING", "Board One", 1);
  EXPECT_EQ(SettingText("PLATFORM_TEST_SETTING"), "Board One");
  // The same name is read again after its removal: SettingText must look at the environment on
  // each call, and an unset name gives empty text.
  unsetenv("PLATFORM_TEST_SETTING");
  EXPECT_EQ(SettingText("PLATFORM_TEST_SETTING"), "");
}

// ---------------------------------------------------------------- the front door, in a child

struct ChildEnd {
  int exitCode = -1;
  std::string output;
};

// True once the child has its own handler for the signal.
bool CatchesSignal(pid_t pid, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The mask is hexadecimal with signal n at bit n - 1, so SIGTERM (15) is bit 14. substr(7)
    // skips the label.
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1)) & 1;
  }
  return false;
}

// Forks, runs ProgramMain in the child with stdin and stdout on pipes
// (the headless back end), optionally signals the child once it waits.
ChildEnd ForkMain(void (*run)(), std::vector<std::string> args, const std::string& input, int signalToSend = 0,
                  bool closeOutputEarly = false) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // If the child kept this write end of its own standard input, it would never see the end of
    // input.
    close(in[1]);
    close(out[0]);
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // _exit skips the exit handlers and stdio buffers that the fork copied from the test process.
    _exit(ProgramMain(static_cast<int>(args.size()), argv.data(), run));
  }
  close(in[0]);
  // The read loop below ends only when no process holds the write end, so the parent gives up its
  // copy here.
  close(out[1]);
  // A write to a child that has already ended must return an error, not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  // Before the child has its handler the signal would take its default action and kill it, so the
  // parent polls until the handler is in place.
  if (signalToSend != 0) {
    while (!CatchesSignal(pid, signalToSend)) usleep(1000);
    kill(pid, signalToSend);
  }
  if (closeOutputEarly) close(out[0]);
  if (!input.empty()) {
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  // With a signal on its way, the input stays open until the child has ended; otherwise the key
  // wait could end with error 57 instead.
  if (signalToSend == 0) close(in[1]);
  ChildEnd end;
  char chunk[4096];
  ssize_t n;
  while (!closeOutputEarly && (n = read(out[0], chunk, sizeof chunk)) > 0) end.output.append(chunk, n);
  int status = 0;
  // The child is waited for after its output has been read to the end, as a child blocked on a
  // full pipe would never exit.
  waitpid(pid, &status, 0);
  if (!closeOutputEarly) close(out[0]);
  if (signalToSend != 0) close(in[1]);
  // A child killed by a signal is reported as 128 plus its number, the same value ProgramMain
  // returns for a run that a signal ended.
  end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}

void PrintTail() {
  PrintText("[" + CommandTail() + "]");
  SetExitCode(7);
}

TEST(ProgramMain, JoinsTheArgumentsAndWritesTheTranscript) {
  ChildEnd end = ForkMain(PrintTail, {"  a", "b  c"}, "");
  EXPECT_EQ(end.exitCode, 7);
  // The arguments are joined by one blank to "  a b  c", and the tail then loses its leading
  // blanks.
  EXPECT_EQ(end.output, "[a b  c]\n");
}

void WaitForAKey() {
  PrintText("waiting");
  ReadKey();
  PrintText("never");
}

TEST(ProgramMain, ASignalAtAKeyWaitEndsTheRun) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    ChildEnd end = ForkMain(WaitForAKey, {}, "", signalNumber);
    EXPECT_EQ(end.exitCode, 128 + signalNumber) << signalNumber;
    // A child killed outright would also count as 128 plus the number, so this check shows that
    // the transcript was still written.
    EXPECT_EQ(end.output, "waiting\n") << signalNumber;
  }
}

void SignalDuringFileChanges() {
  // Changes nest: after two begins, the first end leaves one open, and CheckSignals in between
  // must return although SIGTERM is already noted.
  BeginFileChange();
  BeginFileChange();
  raise(SIGTERM);
  CheckSignals();
  PrintText("inner ");
  EndFileChange();
  PrintText("outer");
  // The outermost end is where the noted signal takes effect, so " never" is not printed.
  EndFileChange();
  PrintText(" never");
}

TEST(ProgramMain, ASignalDuringAFileChangeWaitsForItsEnd) {
  ChildEnd end = ForkMain(SignalDuringFileChanges, {}, "");
  EXPECT_EQ(end.exitCode, 128 + SIGTERM);
  EXPECT_EQ(end.output, "inner outer\n");
}

void EndOfInputAtAKeyWait() { WaitForAKey(); }

TEST(ProgramMain, EndOfInputAtAKeyWaitFailsWithError57) {
  ChildEnd end = ForkMain(EndOfInputAtAKeyWait, {}, "");
  EXPECT_EQ(end.exitCode, 57);
  EXPECT_EQ(end.output,
            "waiting\nThe keys ran out: standard input ended before the run was finished.\nError 57 at pgm-ctr: 230\n");
}

// A reader that went away neither kills the run mid-change (SIGPIPE) nor
// lets the lost transcript pass for success: device error 57.
TEST(ProgramMain, AClosedOutputEndsTheRunWithDeviceError) {
  // The "x" answers the key wait, so the run itself gets to its end and the error can come only
  // from the output nobody reads.
  ChildEnd end = ForkMain(WaitForAKey, {}, "x", 0, true);
  EXPECT_EQ(end.exitCode, 57);
}

void WritePastTheSizeLimit() {
  // Both the soft and the hard limit drop to 16 bytes for the rest of the process, so this run
  // belongs in a forked child.
  rlimit limit{16, 16};
  setrlimit(RLIMIT_FSIZE, &limit);
  OpenFile(1, "BIG.DAT", FileMode::Binary);
  WriteBytes(1, Text(4096, 'x'));
  CloseFile(1);
}

TEST(ProgramMain, AWritePastTheSizeLimitIsDiskFull) {
  ScratchDir scratch;
  WorkingDir inScratch(scratch.path());
  ChildEnd end = ForkMain(WritePastTheSizeLimit, {}, "");
  // Crossing the limit also raises SIGXFSZ, which kills by default; 61 shows that the run outlived
  // it and reported the failed write.
  EXPECT_EQ(end.exitCode, 61) << end.output;
}

}  // namespace
