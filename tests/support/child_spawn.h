// What every way of running a built program as a child shares: starting it
// with pipes for its three standard streams, reading what it writes until it
// closes them, and its exit code. harness.h (a whole run) and
// child_process.h (a run the test acts on meanwhile) are built on it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Where the child's standard output goes.
enum class ChildOutput {
  Pipe,      // read by the test
  Closed,    // file descriptor 1 closed before the program starts
  FullDisk,  // /dev/full: every write fails with ENOSPC
};

// A started child: its process and the test's ends of its pipes (-1 when
// not open: the output of a child whose output is not a pipe).
struct SpawnedChild {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int errors = -1;
};

// Starts the program in workDir with the test's environment and the extra
// settings; its standard input and error are pipes, its output as asked.
// A child that stops reading never kills the test with SIGPIPE.
SpawnedChild SpawnChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        const std::map<std::string, std::string>& environment, ChildOutput output = ChildOutput::Pipe);

// Reads the child's output and errors until it closes both, or until
// timeoutMs pass without a byte from it (then false). `input` bytes are
// written to its standard input meanwhile, which is closed once they are
// all out (or at once for none), so that neither side can block the other
// on a full pipe.
bool ExchangeWithChild(SpawnedChild& child, const std::string& input, std::string& output, std::string& errors,
                       int timeoutMs);

// Writes the bytes to the child's input; false once the child no longer reads.
bool SendToChild(int fd, const std::string& bytes);

void CloseIfOpen(int& fd);

// Waits for the child to end; its exit code, 128 + the signal that ended it.
int WaitForChild(pid_t pid);
// The exit code of a wait status.
int ExitCodeOfStatus(int status);
