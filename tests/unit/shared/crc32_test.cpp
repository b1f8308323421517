// The CRC-32 register by every method against zlib, the CRC text, the
// parser back to a number, and the CRC of whole files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

#include "crc32.h"
#include "harness.h"
#include "program.h"

namespace {

std::string RandomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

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

TEST_P(CrcMethodTest, GivesTheCheckValue) {
  EXPECT_EQ(MethodCrc(method(), "123456789", 9), 0xCBF43926u);
}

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
      ASSERT_EQ(MethodCrc(method(), data, length), ZlibCrc(data, length))
          << "start " << start << ", length " << length;
    }
}

TEST_P(CrcMethodTest, MatchesZlibOnLargeBuffers) {
  for (size_t length : {size_t(1) << 20, (size_t(3) << 20) + 77, size_t(10000019)}) {
    const std::string bytes = RandomBytes(length + 3, uint32_t(length));
    EXPECT_EQ(MethodCrc(method(), bytes.data() + 3, length), ZlibCrc(bytes.data() + 3, length))
        << "length " << length;
  }
}

// Runs of one byte value: a fold constant that is off only shows on some.
TEST_P(CrcMethodTest, MatchesZlibOnUniformBuffers) {
  for (int value : {0x00, 0xFF, 0x55}) {
    const std::string bytes(100000, static_cast<char>(value));
    EXPECT_EQ(MethodCrc(method(), bytes.data(), bytes.size()), ZlibCrc(bytes.data(), bytes.size()))
        << "byte " << value;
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
                         testing::Values(CrcMethod::Bytewise, CrcMethod::Slicing, CrcMethod::Pclmul,
                                         CrcMethod::Vpclmul),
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
  for (const TextCase& c : {TextCase{0, "00000000"}, TextCase{0xCBF43926, "CBF43926"},
                            TextCase{0x123400AB, "123400AB"}, TextCase{0xF, "0000000F"},
                            TextCase{0xFFFFFFFF, "FFFFFFFF"}, TextCase{0xA0000000, "A0000000"}})
    EXPECT_EQ(CrcText(c.value), c.text);
}

TEST(HexTextToLongTest, ReadsTheTestersField) {
  for (const TextCase& c : {TextCase{0xCBF43926, "CBF43926"}, TextCase{0, "00000000"},
                            TextCase{0xFFFFFFFF, "FFFFFFFF"}, TextCase{0x123400AB, "123400AB"},
                            TextCase{0, "-"}, TextCase{0, "-FFFFFFF"}, TextCase{0, "-0000001"},
                            TextCase{0xCBF43926, "cbf43926"}, TextCase{0, ""},
                            TextCase{0x1200AB00, "12 0AB.0"}, TextCase{0xABC, "ABC"},
                            TextCase{0x12345678, "123456789"}, TextCase{0xABCDEF12, "aBcDeF12"},
                            TextCase{0x9F0A3E7C, "9f0A3e7C"}})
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

// Whole files, in a scratch folder that the files layer resolves names in.
class FileCrcTextTest : public testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    WriteFileBytes(scratch / name, bytes);
    return name;
  }
  ScratchDir scratch;
  WorkingDir inScratch{scratch.path()};
};

TEST_F(FileCrcTextTest, KnownFiles) {
  Write("EMPTY.BIN", "");
  Write("CHECK.TXT", "123456789");
  EXPECT_EQ(FileCrcText("EMPTY.BIN"), "00000000");
  EXPECT_EQ(FileCrcText("CHECK.TXT"), "CBF43926");
}

// Lengths around the read size and the file layer's chunk size, and one far
// beyond both, against zlib; the file stays as it was.
TEST_F(FileCrcTextTest, MatchesZlibAtEveryChunkBoundary) {
  for (size_t length : {size_t(1), size_t(16383), size_t(16384), size_t(16385), size_t(32768),
                        size_t(1) << 20, (size_t(1) << 20) + 1, size_t(5000011)}) {
    const std::string bytes = RandomBytes(length, uint32_t(length) + 9);
    Write("DATA.BIN", bytes);
    EXPECT_EQ(FileCrcText("DATA.BIN"), CrcText(ZlibCrc(bytes.data(), bytes.size()))) << "length " << length;
    EXPECT_EQ(ReadFileBytes(scratch / "DATA.BIN"), bytes);
  }
}

TEST_F(FileCrcTextTest, FindsTheNameWhateverItsCase) {
  Write("Mixed.Gif", "123456789");
  EXPECT_EQ(FileCrcText("MIXED.GIF"), "CBF43926");
  EXPECT_EQ(FileCrcText("mixed.gif"), "CBF43926");
}

TEST_F(FileCrcTextTest, MissingFileGivesAllOnes) {
  EXPECT_EQ(FileCrcText("NOSUCH.GIF"), "FFFFFFFF");
  EXPECT_FALSE(PathExists(scratch / "NOSUCH.GIF"));
}

// Carrying on from the CRC of a part already summed: only the bytes after
// the part are read (zlib's crc32 carries on from a finished value the same
// way), so a CRC given for the part shows in the result as it is; a file
// shorter than the part is summed whole.
TEST_F(FileCrcTextTest, CarriesOnFromAPartAlreadySummed) {
  const std::string bytes = RandomBytes(700001, 77);
  Write("DATA.BIN", bytes);
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  const uint32_t whole = ZlibCrc(bytes.data(), bytes.size());
  auto carriedOn = [&](uint32_t partCrc, size_t partLength) {
    return static_cast<uint32_t>(crc32(partCrc, data + partLength, static_cast<uInt>(bytes.size() - partLength)));
  };
  struct {
    int64_t partLength;
    uint32_t partCrc;
    uint32_t expected;
  } cases[] = {
      {0, 0, whole},
      {1, ZlibCrc(data, 1), whole},
      {262144, ZlibCrc(data, 262144), whole},
      {700001, ZlibCrc(data, 700001), whole},
      {700001, 0x12345678, 0x12345678},
      {5, 0x12345678, carriedOn(0x12345678, 5)},
      {300000, 0xFFFFFFFF, carriedOn(0xFFFFFFFF, 300000)},
      {700002, 0x12345678, whole},
      {-1, 0x12345678, whole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileCrcTextAfter("DATA.BIN", c.partLength, c.partCrc), CrcText(c.expected))
        << c.partLength << " bytes summed to " << CrcText(c.partCrc);
  }
  EXPECT_EQ(ReadFileBytes(scratch / "DATA.BIN"), bytes);
  EXPECT_EQ(FileCrcTextAfter("NOSUCH.GIF", 0, 0), "FFFFFFFF");
}

// Names that pass the existence test but are no file to sum end through the
// failure path with the files layer's number: a directory or a pipe (which
// must not stop the run waiting for a writer) is an access error, a pattern
// a bad name, as for an open.
TEST_F(FileCrcTextTest, NonFilesEndThroughTheFailurePath) {
  ASSERT_EQ(mkdir((scratch / "PICS").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((scratch / "PIPE").c_str(), 0644), 0);
  Write("ONE.GIF", "GIF89a");
  for (const auto& [name, errorNumber] : {std::pair{"PICS", 75}, {"PIPE", 75}, {"*.GIF", 64}}) {
    try {
      Text crc = FileCrcText(name);
      ADD_FAILURE() << name << " gave a CRC: " << crc;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber, errorNumber) << name;
    }
  }
}

}  // namespace
