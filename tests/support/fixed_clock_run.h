// Running a built program with its wall clock frozen by faketime, so that
// dates and times on its screen and in its files are known to the second.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness.h"

// The moment every frozen run sees, in UTC.
inline const std::string frozenMoment = "2024-03-05 14:07:09";

// The faketime program, or "" when it is not installed (the test then skips).
std::string FaketimePath();

// RunChild under faketime, the wall clock standing still at frozenMoment,
// with TZ=UTC. A sanitizer build
// runs too: faketime is preloaded ahead of the sanitizer's runtime, which
// would otherwise refuse to start.
RunResult RunAtFrozenMoment(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                            const std::string& workDir, std::map<std::string, std::string> environment = {});
