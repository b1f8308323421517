// The error number a call ends with through the failure path: shared by the
// tests built on either build of the platform.
#pragma once

#include <functional>

#include "program.h"

// The error number that `call` ends with through the failure path, or 0
// when it returns.
inline int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunFailure& failure) {
    return failure.errorNumber;
  }
  return 0;
}
