// faketime in front of a child run.
#include "fixed_clock_run.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

std::string FaketimePath() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = (folder.empty() ? "." : folder) + "/faketime";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

RunResult RunAtFrozenMoment(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                            const std::string& workDir, std::map<std::string, std::string> environment) {
  // -f: the moment as faketime's own format, in which a plain date and time
  // stands still (given without -f, the clock would start there and run).
  std::vector<std::string> faketimeArgs{"-f", frozenMoment, program};
  faketimeArgs.insert(faketimeArgs.end(), args.begin(), args.end());
  environment["TZ"] = "UTC";
  // Only the wall clock is frozen; pacing by the steady clock goes on.
  environment["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  return RunChild(FaketimePath(), faketimeArgs, input, workDir, environment);
}
