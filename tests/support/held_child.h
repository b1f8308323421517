// A built program as a child process whose standard input stays open until
// the test writes to it or closes it: for runs that wait at a question
// while the test does something else, and for runs the test kills.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "child_spawn.h"
#include "harness.h"

struct HeldChild {
  SpawnedChild process;
  bool ended = false;
  int exitCode = -1;  // 128 + signal for a child killed by one
};

HeldChild StartHeldChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                         const std::map<std::string, std::string>& environment = {});
void SendInput(HeldChild& child, const std::string& bytes);
// True once the child has ended, waiting up to waitMs for it.
bool HasEnded(HeldChild& child, int waitMs);
void KillChild(HeldChild& child, int signalNumber);
// Closes the input, reads what the child wrote until it ends, and waits for
// it (killing it after a minute).
RunResult FinishChild(HeldChild& child);
