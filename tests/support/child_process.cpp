// Child processes that run alongside the test.
#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Steers one child process through its life: keys in, signals, a check for its end, and a final
// collection of output and exit code. HasEnded and FinishChild share the ended flag, because a
// process can be waited for only once: whichever reaps the child sets the flag and the exit code,
// and the other then leaves the pid alone.
constexpr int childTimeoutMs = 60000;

}  // namespace

RunningChild StartChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        const std::map<std::string, std::string>& environment, ChildOutput output) {
  return RunningChild{SpawnChild(program, args, workDir, environment, output)};
}

void SendKeys(RunningChild& child, const std::string& keys) {
  if (!SendToChild(child.process.input, keys)) CloseIfOpen(child.process.input);  // the child is gone
}

void CloseKeys(RunningChild& child) { CloseIfOpen(child.process.input); }

void SignalChild(const RunningChild& child, int signalNumber) {
  // After the child is reaped its pid may be given to another process, so the flag must be checked
  // before any signal.
  if (!child.ended) kill(child.process.pid, signalNumber);
}

bool HasEnded(RunningChild& child, int waitMs) {
  for (int waited = 0; !child.ended; waited += 5) {
    int status = 0;
    if (waitpid(child.process.pid, &status, WNOHANG) == child.process.pid) {
      child.ended = true;
      child.exitCode = ExitCodeOfStatus(status);
      break;
    }
    // Tested after the query, so a waitMs of 0 still asks once, which ChildRunning relies on; 10
    // asks at 0, 5 and 10.
    if (waited >= waitMs) break;
    usleep(5000);
  }
  return child.ended;
}

bool ChildRunning(RunningChild& child) { return !HasEnded(child, 0); }

RunResult FinishChild(RunningChild& child) {
  RunResult result;
  // A child that hangs is killed, and what it wrote until then still read.
  if (!ExchangeWithChild(child.process, "", result.transcript, result.errors, childTimeoutMs)) {
    SignalChild(child, SIGKILL);
    // Appends to the same strings, so the text read before the kill is kept.
    ExchangeWithChild(child.process, "", result.transcript, result.errors, childTimeoutMs);
  }
  CloseIfOpen(child.process.output);
  CloseIfOpen(child.process.errors);
  if (!child.ended) {
    child.ended = true;
    child.exitCode = WaitForChild(child.process.pid);
  }
  result.exitCode = child.exitCode;
  return result;
}

bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
