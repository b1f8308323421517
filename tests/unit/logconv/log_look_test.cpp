// What counts as a good CRC field of the tester's log.
#include <gtest/gtest.h>

#include "log_look.h"

namespace {

TEST(CrcField, IsEightHexadecimalDigitsOfEitherCase) {
  struct Case {
    const char* field;
    bool good;
  };
  const Case cases[] = {
      {"1A2B3C4D", true},  {"1a2b3c4d", true},  {"00000000", true},  {"FFFFFFFF", true},  {"0BADf00d", true},
      {"-", false},        {"-1A2B3C4", false}, {"       -", false}, {"1A2B3C4", false},  {"1A2B3C4D5", false},
      {"1A2B3C4G", false}, {"12 4ABCD", false}, {"0x1A2B3C", false}, {"        ", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGoodCrcField(c.field), c.good) << "'" << c.field << "'";
}

}  // namespace
