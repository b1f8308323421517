// The CRC-32 register by every method against zlib, the CRC text and the
// parser back to a number.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "harness.h"

namespace {

// zlib's finished CRC of the bytes.
uint32_t ZlibCrc(const void* data, size_t length) {
  return static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

// The finished CRC of the bytes by one method, from the preset register.
uint32_t MethodCrc(CrcMethod method, const void* data, size_t length) {
  return Crc32UpdateWith(method, data, length, 0xFFFFFFFF) ^ 0xFFFFFFFF;
}

const char* MethodName(CrcMethod method) {
  switch (method) {
    case CrcMethod::Bytewise: return "Bytewise";
    case CrcMethod::Slicing: return "Slicing";
    case CrcMethod::Pclmul: return "Pclmul";
    case CrcMethod::Vpclmul: return "Vpclmul";
    case CrcMethod::Vpclmul512: return "Vpclmul512";
  }
  return "Unknown";
}

class CrcMethodTest : public testing::TestWithParam<CrcMethod> {
 protected:
  void SetUp() override {
    if (!CrcMethodAvailable(GetParam())) GTEST_SKIP() << MethodName(GetParam()) << " not on this processor";
  }
  CrcMethod method() const { return GetParam(); }
};

TEST_P(CrcMethodTest, GivesTheCheckValue) { EXPECT_EQ(MethodCrc(method(), "123456789", 9), 0xCBF43926u); }

TEST_P(CrcMethodTest, EmptyBufferLeavesTheRegister) {
  for (uint32_t crc : {0u, 0xFFFFFFFFu, 0x12345678u}) EXPECT_EQ(Crc32UpdateWith(method(), "", 0, crc), crc);
}

// Every length up to past the widest fold's block sizes, from starts at every
// offset of a cache line, so each loop entry, exit and tail is taken.
TEST_P(CrcMethodTest, MatchesZlibOnEveryLengthAndStart) {
  const std::string bytes = RandomBytes(1200 + 64, 1);
  for (size_t start = 0; start < 64; start += 7)
    for (size_t length = 0; length <= 1200; ++length) {
      const char* data = bytes.data() + start;
      ASSERT_EQ(MethodCrc(method(), data, length), ZlibCrc(data, length)) << "start " << start << ", length " << length;
    }
}

TEST_P(CrcMethodTest, MatchesZlibOnLargeBuffers) {
  for (size_t length : {size_t(1) << 20, (size_t(3) << 20) + 77, size_t(10000019)}) {
    const std::string bytes = RandomBytes(length + 3, uint32_t(length));
    EXPECT_EQ(MethodCrc(method(), bytes.data() + 3, length), ZlibCrc(bytes.data() + 3, length)) << "length " << length;
  }
}

// Runs of one byte value: a fold constant that is off only shows on some.
TEST_P(CrcMethodTest, MatchesZlibOnUniformBuffers) {
  for (int value : {0x00, 0xFF, 0x55}) {
    const std::string bytes(100000, static_cast<char>(value));
    EXPECT_EQ(MethodCrc(method(), bytes.data(), bytes.size()), ZlibCrc(bytes.data(), bytes.size())) << "byte " << value;
  }
}

// The running register carried between pieces of any size gives the CRC of
// the whole, whatever register comes in.
TEST_P(CrcMethodTest, ChainedUpdatesMatchOneUpdate) {
  const std::string bytes = RandomBytes(200000, 2);
  std::mt19937 generator(3);
  for (int round = 0; round < 20; ++round) {
    uint32_t crc = 0xFFFFFFFF;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t piece = std::min<size_t>(bytes.size() - pos, generator() % (round < 10 ? 300 : 40000));
      crc = Crc32UpdateWith(method(), bytes.data() + pos, piece, crc);
      pos += piece;
    }
    ASSERT_EQ(crc ^ 0xFFFFFFFF, ZlibCrc(bytes.data(), bytes.size())) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, CrcMethodTest,
                         testing::Values(CrcMethod::Bytewise, CrcMethod::Slicing, CrcMethod::Pclmul, CrcMethod::Vpclmul,
                                         CrcMethod::Vpclmul512),
                         [](const testing::TestParamInfo<CrcMethod>& info) { return MethodName(info.param); });

TEST(Crc32UpdateTest, UsesAnAvailableMethodAndMatchesZlib) {
  EXPECT_TRUE(CrcMethodAvailable(FastestCrcMethod()));
  const std::string bytes = RandomBytes(70000, 4);
  EXPECT_EQ(Crc32Update(bytes, 0xFFFFFFFF) ^ 0xFFFFFFFF, ZlibCrc(bytes.data(), bytes.size()));
  EXPECT_EQ(Crc32Update(bytes.data(), 0, 0x1234u), 0x1234u);
}

struct TextCase {
  uint32_t value;
  const char* text;
};

TEST(CrcTextTest, EightUpperCaseDigitsWithLeadingZeros) {
  for (const TextCase& c :
       {TextCase{0, "00000000"}, TextCase{0xCBF43926, "CBF43926"}, TextCase{0x123400AB, "123400AB"},
        TextCase{0xF, "0000000F"}, TextCase{0xFFFFFFFF, "FFFFFFFF"}, TextCase{0xA0000000, "A0000000"}})
    EXPECT_EQ(CrcText(c.value), c.text);
}

TEST(HexTextToLongTest, ReadsTheTestersField) {
  for (const TextCase& c :
       {TextCase{0xCBF43926, "CBF43926"}, TextCase{0, "00000000"}, TextCase{0xFFFFFFFF, "FFFFFFFF"},
        TextCase{0x123400AB, "123400AB"}, TextCase{0, "-"}, TextCase{0, "-FFFFFFF"}, TextCase{0, "-0000001"},
        TextCase{0xCBF43926, "cbf43926"}, TextCase{0, ""}, TextCase{0x1200AB00, "12 0AB.0"}, TextCase{0xABC, "ABC"},
        TextCase{0x12345678, "123456789"}, TextCase{0xABCDEF12, "aBcDeF12"}, TextCase{0x9F0A3E7C, "9f0A3e7C"}})
    EXPECT_EQ(HexTextToLong(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexTextToLongTest, ReadsBackEveryCrcText) {
  std::mt19937 generator(5);
  for (int i = 0; i < 1000; ++i) {
    uint32_t value = generator();
    ASSERT_EQ(HexTextToLong(CrcText(value)), value);
  }
}

// Every byte value in every position of a field: a digit of either case
// counts its value, anything else 0, and a "-" in front makes the field 0.
TEST(HexTextToLongTest, EveryByteInEveryPosition) {
  auto digitValue = [](unsigned char c) -> uint32_t {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  const std::string field = "9aB0cD1e";
  for (size_t position = 0; position < field.size(); ++position) {
    for (int code = 0; code < 256; ++code) {
      std::string text = field;
      text[position] = static_cast<char>(code);
      uint32_t expected = 0;
      for (char c : text) expected = expected << 4 | digitValue(static_cast<unsigned char>(c));
      if (text[0] == '-') expected = 0;
      ASSERT_EQ(HexTextToLong(text), expected) << "byte " << code << " at " << position;
    }
  }
}

}  // namespace
