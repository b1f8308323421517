// The program's start and end: command tail, exit code, the general failure
// path, and the front door that every main goes through.
#pragma once

#include <vector>

#include "text.h"

// Thrown by EndProgram (and by a signal or Ctrl-C); the front door turns it
// into the process's exit code. Tests that run a program in-process catch it.
struct ProgramEnd {
  int exitCode;
};

// Thrown by RunError: a failure of the platform layer. The front door prints
// "Error <n> at pgm-ctr: <location>" and exits with the code last set, or
// with the error number itself when the program set none.
struct RunFailure {
  int errorNumber;
  int location;
  // One sentence in words that names the file and what is wrong with it,
  // printed on the row before the "Error" line; empty when there is none.
  Text sentence = Text();
};

// The text typed after the program name, leading blanks removed: the words
// of the command line joined by one blank.
Text CommandTail();
// The words of the command line as the shell passed them: a quoted name with
// blanks in it is one word.
std::vector<Text> CommandWords();
// For in-process runs: a tail is split into words at blanks, words are
// joined into the tail.
void SetCommandTail(const Text& tail);
void SetCommandWords(const std::vector<Text>& words);

// The value of an environment setting, or "" when it is not set.
Text SettingText(const Text& name);

void SetExitCode(int code);
int ExitCode();

// Closes every open file and ends the run with the exit code.
[[noreturn]] void EndProgram();
// Sets the exit code, then ends the run as EndProgram does.
[[noreturn]] void EndProgram(int exitCode);
// Ends the run through the general failure path with the given error number
// at `location`, the number after "pgm-ctr:": every place that can fail
// names a fixed number of its own (see the manual pages' ranges).
[[noreturn]] void RunError(int errorNumber, int location);
// The same with a sentence in words for the user ("NAME is a folder, not a
// file."), shown on its own row before the "Error" line.
[[noreturn]] void RunError(int errorNumber, int location, const Text& sentence);
// Prints the failure message on the screen, closes every file and returns
// the exit code for the failure.
int FailurePath(const RunFailure& failure);

// Changing a file: a signal that arrives between Begin and End takes effect
// only at the End (sections nest). Outside a section a pending signal ends the
// run at the next key wait or file operation.
void BeginFileChange();
void EndFileChange();
// Ends the run (ProgramEnd with 128 + signal) when a signal is pending and no
// file change is under way. The platform calls it; programs need not.
void CheckSignals();

// How many processors the run may use (its processor affinity), at least 1.
int UsableProcessors();
// Makes the threads the run starts from now on take their memory from the
// heap the first thread has, rather than each map a heap of its own: a
// worker makes only a few allocations, and on a virtual machine mapping a
// heap costs a new thread as much as its first job.
void ShareOneHeapAmongThreads();

// Resets the run state (exit code, open files, pending signals) for an
// in-process run in a test.
void ResetProgramState();

// Calls run and turns its end (return, EndProgram, RunFailure, a signal)
// into the exit code. The failure message goes to the screen.
int RunToExitCode(void (*run)());

// What a batch file gets from a run goes to standard output; output that did
// not get there must not look like success. Says so on standard error
// ("NAME: cannot write to standard output: REASON") and returns the exit
// code: the run's own, or the error number of the failed write when the
// run's was 0.
int ReportOutputFailure(const Text& programName, int hostError, int exitCode);

// The front door: builds the command tail from argv, picks the terminal back
// end when standard input and output are terminals (else headless: keys from
// standard input, the transcript to standard output at the end), calls run,
// and returns the exit code. A transcript that cannot be written to standard
// output is reported on standard error and makes the exit code non-zero.
int ProgramMain(int argc, char** argv, void (*run)());

// The front door of a full-screen view (vexlo --show): the words are the
// run's command words as given. Standard input and output must be a
// terminal that can place the cursor; otherwise one sentence on standard
// error says so ("COMMAND needs a terminal ...") and the exit code is 255.
int FullScreenProgramMain(const Text& commandName, const std::vector<Text>& words, void (*run)());
