// Dates and the time text from the clock, and the steady clock for pauses.
#include "clock.h"

#include <gtest/gtest.h>

namespace {

// Checks date and time texts against pinned readings, then the host clock and the pause. A reading
// given to SetFixedClock stays in force after the call, so the tests share that state and rely on
// the fixture to release it.
class ClockTest : public testing::Test {
 protected:
  // Runs after a failed assertion too, so no pinned reading reaches the next test.
  void TearDown() override { SetFixedClock(ClockReading{}); }
};

TEST_F(ClockTest, DatesArePaddedAndTheShortYearIsModulo100) {
  struct DateCase {
    ClockReading reading;
    const char* longDate;
    const char* shortDate;
  };
  // 2107 gives 7 modulo 100, which must still print as "07".
  const DateCase cases[] = {
      {{2003, 1, 5, 12, 0, 0, 0}, "01-05-2003", "01-05-03"},
      {{1999, 12, 31, 23, 59, 59, 99}, "12-31-1999", "12-31-99"},
      {{2000, 2, 29, 0, 0, 0, 0}, "02-29-2000", "02-29-00"},
      {{2107, 10, 10, 0, 0, 0, 0}, "10-10-2107", "10-10-07"},
  };
  for (const DateCase& c : cases) {
    SetFixedClock(c.reading);
    EXPECT_EQ(TodayLongDate(), c.longDate);
    EXPECT_EQ(TodayShortDate(), c.shortDate);
  }
}

TEST_F(ClockTest, TimeTextRoundsToTheNearestSecond) {
  struct TimeCase {
    int hour, minute, second, hundredths;
    const char* text;
  };
  // 49 hundredths stay at :30 while 50 give :31; the carry runs through minutes and hours, and
  // 23:59:59.50 wraps to midnight.
  const TimeCase cases[] = {
      {23, 59, 59, 50, "00:00:00"}, {10, 15, 30, 49, "10:15:30"}, {10, 15, 30, 50, "10:15:31"},
      {10, 59, 59, 99, "11:00:00"}, {0, 0, 0, 0, "00:00:00"},     {9, 5, 7, 0, "09:05:07"},
      {12, 34, 59, 50, "12:35:00"},
  };
  for (const TimeCase& c : cases) {
    ClockReading reading{2003, 1, 5, c.hour, c.minute, c.second, c.hundredths};
    EXPECT_EQ(TimeTextOf(reading), c.text);
    SetFixedClock(reading);
    EXPECT_EQ(TimeText(), c.text);
  }
}

TEST_F(ClockTest, TheRealClockReadsPlausibleValues) {
  // Pinned to 2003 first, so a reset that did nothing would fail the year check below.
  SetFixedClock(ClockReading{2003, 1, 5, 0, 0, 0, 0});
  SetFixedClock(ClockReading{});  // year 0: back to the host clock
  ClockReading now = ReadClock();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  // 60 leaves room for a leap second.
  EXPECT_LE(now.second, 60);
  EXPECT_LE(now.hundredths, 99);
  EXPECT_EQ(TodayLongDate().size(), 10u);
  EXPECT_EQ(TimeText().size(), 8u);
}

TEST_F(ClockTest, APauseLastsAtLeastItsLength) {
  int64_t before = MonotonicMilliseconds();
  PauseMilliseconds(30);
  // Only a lower bound, since a sleep may overrun.
  EXPECT_GE(MonotonicMilliseconds() - before, 30);
  // Zero and negative lengths need only return.
  PauseMilliseconds(0);
  PauseMilliseconds(-5);
}

}  // namespace
