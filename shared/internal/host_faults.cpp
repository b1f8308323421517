// The fault plan of the test build, read from the setting HOST_FAULT (the
// forms are in host_faults.h). Compiled into the fault build only.
#include "host_faults.h"

#ifdef HOST_FAULTS

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host_calls.h"

namespace {

// Decides, for each host call a wrapper announces, whether it goes ahead, fails with a chosen
// errno, is skipped, or finds the process signalled, stopped or killed. The setting is parsed at
// the first call into plans with their own counters, and HostCallRefused offers the call to them
// in order until one fails it. One mutex guards plans and counters, but the skip mark belongs to
// the thread, so a wrapper must ask HostCallSkipped on the same thread before its next host call.
enum class FaultAction { None, Fail, Crash, Signal, Stop, Without, Skip };

struct FaultPlan {
  FaultAction action = FaultAction::None;
  long at = 0;
  bool onwards = false;
  int error = EIO;
  int signalNumber = SIGTERM;
  std::vector<std::string> calls;  // empty: every call counts
  long count = 0;
  // Limits a plan that fails many calls to one announced failure.
  bool struck = false;
};

struct FaultState {
  bool planRead = false;
  std::vector<FaultPlan> plans;
  long count = 0;  // of the first plan, for HostCallCount
};

// The calls of every thread count in one plan (`vexlo --check` reads
// pictures on several), one call at a time.
FaultState state;
std::mutex stateLock;
// The last call this thread counted is skipped.
thread_local bool skipped = false;

int ErrorNamed(const std::string& name) {
  static const struct {
    const char* name;
    int error;
  } known[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},   {"EPERM", EPERM},
               {"EDQUOT", EDQUOT}, {"EROFS", EROFS},   {"ENOENT", ENOENT},   {"EEXIST", EEXIST},
               {"EINTR", EINTR},   {"ENOMEM", ENOMEM}, {"EBADF", EBADF},     {"EFBIG", EFBIG},
               {"EXDEV", EXDEV},   {"ENOSYS", ENOSYS}, {"ENOTSUP", ENOTSUP}, {"EMLINK", EMLINK}};
  for (const auto& entry : known) {
    if (name == entry.name) return entry.error;
  }
  return EIO;
}

// Empty pieces are kept, so the result has at least one element: "a,,b" gives three pieces and ""
// gives one empty piece.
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

int SignalNamed(const std::string& name) {
  if (name == "INT") return SIGINT;
  if (name == "HUP") return SIGHUP;
  return SIGTERM;
}

FaultPlan ParseOnePlan(const std::string& text) {
  FaultPlan plan;
  std::vector<std::string> fields = SplitAt(text, ':');
  if (fields.size() < 2) return plan;
  if (fields[0] == "without") {
    plan.action = FaultAction::Without;
    plan.calls = SplitAt(fields[1], ',');
    plan.error = fields.size() >= 3 && !fields[2].empty() ? ErrorNamed(fields[2]) : ENOTSUP;
    return plan;
  }
  if (fields[0] == "fail") plan.action = FaultAction::Fail;
  if (fields[0] == "crash") plan.action = FaultAction::Crash;
  if (fields[0] == "signal") plan.action = FaultAction::Signal;
  if (fields[0] == "stop") plan.action = FaultAction::Stop;
  if (fields[0] == "skip") plan.action = FaultAction::Skip;
  std::string at = fields[1];
  // "3+" strikes the third counted call and all after it; "3" strikes the third alone.
  if (!at.empty() && at.back() == '+') {
    plan.onwards = true;
    at.pop_back();
  }
  plan.at = std::strtol(at.c_str(), nullptr, 10);
  // Text that is no number reads as 0 and so disables the plan, which still counts calls.
  if (plan.at < 1) plan.action = FaultAction::None;
  if (fields.size() >= 3 && !fields[2].empty()) {
    // One field is read both as an error and as a signal; the action decides which value is used.
    plan.error = ErrorNamed(fields[2]);
    plan.signalNumber = SignalNamed(fields[2]);
  }
  if (fields.size() >= 4 && !fields[3].empty()) plan.calls = SplitAt(fields[3], ',');
  return plan;
}

std::vector<FaultPlan> ParsePlans(const std::string& text) {
  std::vector<FaultPlan> plans;
  for (const std::string& one : SplitAt(text, ';')) plans.push_back(ParseOnePlan(one));
  return plans;
}

bool Counts(const FaultPlan& plan, const char* call) {
  if (plan.calls.empty()) return true;
  for (const std::string& name : plan.calls) {
    if (name == call) return true;
  }
  return false;
}

void Announce(long count, const char* call, const char* what) {
  std::string line = "host fault: call " + std::to_string(count) + " (" + call + ") " + what + "\n";
  // Calls write directly, because HostWrite would come back to HostCallRefused and wait for the
  // mutex this thread already holds.
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

// True when this plan fails the call.
bool Strikes(FaultPlan& plan, const char* call) {
  if (!Counts(plan, call)) return false;
  // Refuses every call it names, with no counting and no announcement.
  if (plan.action == FaultAction::Without) {
    errno = plan.error;
    return true;
  }
  // Counted before the check for no action, so that an empty setting, which parses to one idle
  // plan, still feeds HostCallCount.
  ++plan.count;
  if (plan.action == FaultAction::None) return false;
  bool strikes = plan.onwards ? plan.count >= plan.at : plan.count == plan.at;
  if (!strikes) return false;
  switch (plan.action) {
    case FaultAction::Crash:
      Announce(plan.count, call, "crash");
      kill(getpid(), SIGKILL);
      _exit(137);
    case FaultAction::Signal:
      Announce(plan.count, call, strsignal(plan.signalNumber));
      raise(plan.signalNumber);
      return false;
    case FaultAction::Stop:
      Announce(plan.count, call, "stop");
      raise(SIGSTOP);
      // Once the process is continued, the host call goes ahead as usual.
      return false;
    case FaultAction::Skip:
      Announce(plan.count, call, "skipped");
      // The call is not refused; the wrapper sees the mark and reports success without doing the
      // work, as HostFsync does.
      skipped = true;
      return false;
    default: break;
  }
  if (!plan.struck) Announce(plan.count, call, std::strerror(plan.error));
  plan.struck = true;
  errno = plan.error;
  return true;
}

}  // namespace

bool HostCallRefused(const char* call) {
  std::lock_guard<std::mutex> hold(stateLock);
  if (!state.planRead) {
    const char* setting = std::getenv("HOST_FAULT");
    state.plans = ParsePlans(setting ? setting : "");
    state.planRead = true;
  }
  bool refused = false;
  skipped = false;
  for (FaultPlan& plan : state.plans) {
    int error = errno;
    if (Strikes(plan, call)) {
      refused = true;
      // Later plans never see a refused call, so their counters do not advance for it.
      break;
    }
    // Announcing or raising a signal may change errno; a plan that lets the call through leaves it
    // as it was.
    errno = error;
  }
  if (!state.plans.empty()) state.count = state.plans.front().count;
  return refused;
}

void SetHostFaultPlan(const std::string& plan) {
  std::lock_guard<std::mutex> hold(stateLock);
  skipped = false;
  state = FaultState{};
  state.plans = ParsePlans(plan);
  // Marked as read so that the next host call does not replace this plan with the one from
  // HOST_FAULT.
  state.planRead = true;
}

long HostCallCount() {
  std::lock_guard<std::mutex> hold(stateLock);
  return state.count;
}

bool HostCallSkipped() { return skipped; }

#endif
