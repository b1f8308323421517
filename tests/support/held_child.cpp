// Children with an input the test keeps in hand.
#include "held_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lets a test feed, poll, signal and finish a running child step by step. HasEnded and FinishChild
// can both collect the exit status, which the system hands out only once. The ended flag records
// that, and exitCode keeps the result for later calls.
constexpr int childTimeoutMs = 60000;

}  // namespace

HeldChild StartHeldChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                         const std::map<std::string, std::string>& environment) {
  return HeldChild{SpawnChild(program, args, workDir, environment)};
}

void SendInput(HeldChild& child, const std::string& bytes) { SendToChild(child.process.input, bytes); }

bool HasEnded(HeldChild& child, int waitMs) {
  // A waitMs of 0 checks once. With 12 it checks when waited is 0, 5, 10 and 15.
  for (int waited = 0; !child.ended; waited += 5) {
    int status = 0;
    if (waitpid(child.process.pid, &status, WNOHANG) == child.process.pid) {
      child.ended = true;
      child.exitCode = ExitCodeOfStatus(status);
      break;
    }
    if (waited >= waitMs) break;
    usleep(5000);
  }
  return child.ended;
}

void KillChild(HeldChild& child, int signalNumber) {
  // Once the status is collected the pid may belong to another process, so no signal is sent.
  if (!child.ended) kill(child.process.pid, signalNumber);
}

RunResult FinishChild(HeldChild& child) {
  RunResult result;
  // A child that hangs is killed, and what it wrote until then still read.
  if (!ExchangeWithChild(child.process, "", result.transcript, result.errors, childTimeoutMs)) {
    KillChild(child, SIGKILL);
    ExchangeWithChild(child.process, "", result.transcript, result.errors, childTimeoutMs);
  }
  if (!child.ended) {
    child.ended = true;
    child.exitCode = WaitForChild(child.process.pid);
  }
  result.exitCode = child.exitCode;
  return result;
}
