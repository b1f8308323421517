// The host clock as the programs see it: date, time of day to the hundredth,
// and a steady millisecond count for pacing.
#include "clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

#include "program.h"

namespace {

ClockReading fixedReading{};

Text TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

ClockReading ReadClock() {
  if (fixedReading.year != 0) return fixedReading;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ClockReading{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec,
                      static_cast<int>(now.tv_nsec / 10000000)};
}

Text TodayLongDate() {
  ClockReading now = ReadClock();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", now.month, now.day, now.year);
  return buffer;
}

Text TodayShortDate() {
  ClockReading now = ReadClock();
  return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year % 100);
}

Text TimeText() { return TimeTextOf(ReadClock()); }

// Half a second or more counts as the next second, carried up to the hour,
// and the hour after 23 is 0 (the date is not touched).
Text TimeTextOf(const ClockReading& reading) {
  int seconds = (reading.hour * 60 + reading.minute) * 60 + reading.second;
  if (reading.hundredths >= 50) ++seconds;
  seconds %= 24 * 60 * 60;
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMilliseconds(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    // A signal during the pause ends the run now rather than after it.
    CheckSignals();
  }
}

void SetFixedClock(const ClockReading& reading) { fixedReading = reading; }
