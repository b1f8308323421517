// A built program as a child process that goes on running while the test
// acts on it: keys sent a piece at a time, signals, a kill at a chosen
// moment, a second program on the same files at the same moment, standard
// output closed or on a full device.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_spawn.h"
#include "harness.h"

struct RunningChild {
  SpawnedChild process;  // its input stays open until CloseKeys
  bool ended = false;
  int exitCode = -1;  // once ended; 128 + signal for a child killed by one
};

// Starts the program in workDir with its standard input a pipe that stays
// open, so that a headless run waits for keys until they are sent.
RunningChild StartChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        const std::map<std::string, std::string>& environment = {},
                        ChildOutput output = ChildOutput::Pipe);
// Sends keys to the child's standard input (nothing happens once it is gone).
void SendKeys(RunningChild& child, const std::string& keys);
void CloseKeys(RunningChild& child);
// Sends the signal, unless the child has ended already.
void SignalChild(const RunningChild& child, int signalNumber);
// True once the child has ended, waiting up to waitMs for it.
bool HasEnded(RunningChild& child, int waitMs);
bool ChildRunning(RunningChild& child);
// Closes its standard input, reads its output to the end and waits for it
// (killing it after a minute, and still reading what it wrote until then).
RunResult FinishChild(RunningChild& child);

// Polls `ready` every few milliseconds for up to timeoutMs; its last answer.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);
