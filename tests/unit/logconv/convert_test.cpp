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

TEST(EstimateText, MinutesAtTheRateOf1050LinesKeepTheirUnitsDigit) {
  const std::pair<int64_t, Text> cases[] = {
      {0, "  0.00"},    {500, "  0.48"},    {1050, "  1.00"},    {1234, "  1.18"},
      {2100, "  2.00"}, {104895, " 99.90"}, {1048950, "999.00"}, {1050000, "%1000.00"},
  };
  for (const auto& [lines, text] : cases) EXPECT_EQ(EstimateText(lines), text) << lines << " lines";
}

}  // namespace
