// What counts as a good CRC field of the tester's log.
#include <gtest/gtest.h>

#include <string>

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

// Every byte value in every place of an otherwise good field, against the
// rule read a character at a time.
TEST(CrcField, EveryByteInEveryPlaceIsJudgedAlone) {
  auto hexDigit = [](int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  for (int place = 0; place < 8; ++place) {
    for (int value = 0; value < 256; ++value) {
      std::string field = "09afAF5c";
      field[place] = static_cast<char>(value);
      EXPECT_EQ(IsGoodCrcField(field), hexDigit(value)) << "byte " << value << " at " << place;
    }
  }
}

}  // namespace
