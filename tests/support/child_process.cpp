// Child processes that run alongside the test.
#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace {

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

void SignalChild(const RunningChild& child, int signalNumber) { kill(child.process.pid, signalNumber); }

bool ChildRunning(const RunningChild& child) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child.process.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

RunResult FinishChild(RunningChild& child) {
  RunResult result;
  if (!ExchangeWithChild(child.process, "", result.transcript, result.errors, childTimeoutMs)) {
    kill(child.process.pid, SIGKILL);
  }
  CloseIfOpen(child.process.output);
  CloseIfOpen(child.process.errors);
  result.exitCode = WaitForChild(child.process.pid);
  child.process.pid = -1;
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
