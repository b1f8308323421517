// The clock: today's date and the time of day.
#pragma once

#include <cstdint>

#include "text.h"

struct ClockReading {
  int year, month, day;
  int hour, minute, second, hundredths;
};

ClockReading ReadClock();
// MM-DD-YYYY
Text TodayLongDate();
// MM-DD-YY (year modulo 100)
Text TodayShortDate();
// HH:MM:SS, rounded to the nearest second.
Text TimeText();
Text TimeTextOf(const ClockReading& reading);

// Milliseconds from an arbitrary start, for pacing screen updates.
int64_t MonotonicMilliseconds();
void PauseMilliseconds(int ms);

// Tests fix the clock with this; a reading with year 0 returns to the real clock.
void SetFixedClock(const ClockReading& reading);
