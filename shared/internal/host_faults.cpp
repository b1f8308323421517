// The fault plan of the test build, read from the setting HOST_FAULT (the
// forms are in host_faults.h). Compiled into the fault build only.
#include "host_faults.h"

#ifdef HOST_FAULTS

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_calls.h"

namespace {

enum class FaultAction { None, Fail, Crash };

struct FaultPlan {
  FaultAction action = FaultAction::None;
  long at = 0;
  bool onwards = false;
  int error = EIO;
  std::vector<std::string> calls;  // empty: every call counts
};

struct FaultState {
  bool planRead = false;
  FaultPlan plan;
  long count = 0;
  bool struck = false;
};

FaultState state;

int ErrorNamed(const std::string& name) {
  static const struct {
    const char* name;
    int error;
  } known[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM}, {"EDQUOT", EDQUOT},
               {"EROFS", EROFS}, {"ENOENT", ENOENT}, {"EEXIST", EEXIST}, {"EINTR", EINTR}, {"ENOMEM", ENOMEM},
               {"EBADF", EBADF}, {"EFBIG", EFBIG},   {"EXDEV", EXDEV}};
  for (const auto& entry : known) {
    if (name == entry.name) return entry.error;
  }
  return EIO;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

FaultPlan ParsePlan(const std::string& text) {
  FaultPlan plan;
  std::vector<std::string> fields = SplitAt(text, ':');
  if (fields.size() < 2) return plan;
  if (fields[0] == "fail") plan.action = FaultAction::Fail;
  if (fields[0] == "crash") plan.action = FaultAction::Crash;
  std::string at = fields[1];
  if (!at.empty() && at.back() == '+') {
    plan.onwards = true;
    at.pop_back();
  }
  plan.at = std::strtol(at.c_str(), nullptr, 10);
  if (plan.at < 1) plan.action = FaultAction::None;
  if (fields.size() >= 3 && !fields[2].empty()) plan.error = ErrorNamed(fields[2]);
  if (fields.size() >= 4 && !fields[3].empty()) plan.calls = SplitAt(fields[3], ',');
  return plan;
}

bool Counts(const FaultPlan& plan, const char* call) {
  if (plan.calls.empty()) return true;
  for (const std::string& name : plan.calls) {
    if (name == call) return true;
  }
  return false;
}

void Announce(const char* call, const char* what) {
  std::string line = "host fault: call " + std::to_string(state.count) + " (" + call + ") " + what + "\n";
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

}  // namespace

bool HostCallRefused(const char* call) {
  if (!state.planRead) {
    const char* setting = std::getenv("HOST_FAULT");
    state.plan = ParsePlan(setting ? setting : "");
    state.planRead = true;
  }
  const FaultPlan& plan = state.plan;
  if (!Counts(plan, call)) return false;
  ++state.count;
  if (plan.action == FaultAction::None) return false;
  bool strikes = plan.onwards ? state.count >= plan.at : state.count == plan.at;
  if (!strikes) return false;
  if (plan.action == FaultAction::Crash) {
    Announce(call, "crash");
    kill(getpid(), SIGKILL);
    _exit(137);
  }
  if (!state.struck) Announce(call, std::strerror(plan.error));
  state.struck = true;
  errno = plan.error;
  return true;
}

void SetHostFaultPlan(const std::string& plan) {
  state = FaultState{};
  state.plan = ParsePlan(plan);
  state.planRead = true;
}

long HostCallCount() { return state.count; }

#endif
