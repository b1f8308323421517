// The CRC of whole files and of what follows a part already summed, against
// zlib, and the names that are no file to sum.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <utility>

#include "crc32.h"
#include "crc32_file.h"
#include "dos_errors.h"
#include "harness.h"
#include "program.h"

namespace {

// zlib's finished CRC of the bytes.
uint32_t ZlibCrc(const void* data, size_t length) {
  return static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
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
  for (size_t length : {size_t(1), size_t(16383), size_t(16384), size_t(16385), size_t(32768), size_t(1) << 20,
                        (size_t(1) << 20) + 1, size_t(5000011)}) {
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
  for (const auto& [name, errorNumber] :
       {std::pair{"PICS", errorFileAccess}, {"PIPE", errorFileAccess}, {"*.GIF", errorBadFileName}}) {
    try {
      Text crc = FileCrcText(name);
      ADD_FAILURE() << name << " gave a CRC: " << crc;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber, errorNumber) << name;
    }
  }
}

}  // namespace
