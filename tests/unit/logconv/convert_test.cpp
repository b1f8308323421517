// What the conversion run decides before it reads a line: the log names it
// refuses to convert, and the time it promises.
#include "convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

// Refused are exactly the names that one of the run's own files would take.
TEST(HasReservedExtension, OnlyTheRunsOwnExtensions) {
  // clang-format off
  const std::pair<Text, bool> cases[] = {
      {"NORVATH.OLD", true},  {"NORVATH.TRE", true},     {"NORVATH.DUP", true},
      {"x.old", true},        {"X.OLD ", true},          {"LOGS.D/X.DUP", true},
      {"NORVATH.LOG", false}, {"OLD", false},            {"X.OLDX", false},
      {"LOGS.OLD/X", false},  {"LOGS.OLD/X.LOG", false}, {"A.OLD.LOG", false},
      {"A.B.OLD", false},
  };
  // clang-format on
  for (const auto& [name, reserved] : cases) EXPECT_EQ(HasReservedExtension(name), reserved) << name;
}

// Six million lines a minute, an upper bound of a run on a slow machine:
// two million lines are a third of a minute, not the 1904.76 minutes that
// the old rate of 1050 lines promised.
TEST(EstimateText, MinutesAtTheRateOfSixMillionLinesKeepTheirUnitsDigit) {
  const std::pair<int64_t, Text> cases[] = {
      {0, "  0.00"},       {2100, "  0.00"},      {29999, "  0.00"},      {30000, "  0.01"},        {2000000, "  0.33"},
      {6000000, "  1.00"}, {599400000, " 99.90"}, {5994000000, "999.00"}, {6000000000, "%1000.00"},
  };
  for (const auto& [lines, text] : cases) EXPECT_EQ(EstimateText(lines), text) << lines << " lines";
}

}  // namespace
