// Vexlo /CRC run as a program: the CRC line on row 4 against zlib, the name
// lookup, the exits, and the file left exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "harness.h"

namespace {

constexpr size_t crcRow = 3;  // row 4 of the screen

// "CRC-32 for NAME is XXXXXXXXH" with zlib's value of the bytes.
std::string CrcLine(const std::string& shownName, const std::string& bytes) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char digits[9];
  snprintf(digits, sizeof digits, "%08lX", crc);
  return "CRC-32 for " + shownName + " is " + digits + "H";
}

std::string Row(const RunResult& run, size_t index) {
  std::vector<std::string> rows = run.Rows();
  return index < rows.size() ? rows[index] : "<no row " + std::to_string(index + 1) + ">";
}

timespec ModifiedTime(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mtim;
}

class VexloCrcTest : public testing::Test {
 protected:
  RunResult Vexlo(const std::vector<std::string>& args) { return RunChild(VEXLO_PATH, args, "", scratch.path()); }
  ScratchDir scratch;
};

// Sizes around the read piece of the files layer and the CRC's chunk size;
// the file is not touched (same bytes, same modification time).
TEST_F(VexloCrcTest, PrintsZlibsCrcOnRowFourAndLeavesTheFile) {
  SKIP_WHERE_DISK_DEFECT("rewrite", "one file is written again for every case");
  for (size_t size :
       {size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(16385), size_t(32768), size_t(10000000)}) {
    const std::string bytes = RandomBytes(size, uint32_t(size) + 1);
    WriteFileBytes(scratch / "DATA.BIN", bytes);
    timespec before = ModifiedTime(scratch / "DATA.BIN");
    RunResult run = Vexlo({"/CRC", "DATA.BIN"});
    EXPECT_EQ(run.exitCode, 0) << "size " << size;
    EXPECT_EQ(Row(run, crcRow), CrcLine("DATA.BIN", bytes)) << "size " << size;
    EXPECT_EQ(ReadFileBytes(scratch / "DATA.BIN"), bytes) << "size " << size;
    timespec after = ModifiedTime(scratch / "DATA.BIN");
    EXPECT_TRUE(before.tv_sec == after.tv_sec && before.tv_nsec == after.tv_nsec) << "size " << size;
  }
}

TEST_F(VexloCrcTest, KnownValues) {
  WriteFileBytes(scratch / "CHECK.TXT", "123456789");
  WriteFileBytes(scratch / "EMPTY.GIF", "");
  EXPECT_EQ(Row(Vexlo({"/CRC", "CHECK.TXT"}), crcRow), "CRC-32 for CHECK.TXT is CBF43926H");
  EXPECT_EQ(Row(Vexlo({"/CRC", "EMPTY.GIF"}), crcRow), "CRC-32 for EMPTY.GIF is 00000000H");
}

// A lower-case name finds the file whatever its case on disk, and is shown
// upper-cased.
TEST_F(VexloCrcTest, FindsTheFileWhateverItsCase) {
  for (const char* diskName : {"pic.gif", "PIC.GIF", "Pic.Gif"}) {
    ScratchDir folder;
    const std::string bytes = RandomBytes(5000, 7);
    WriteFileBytes(folder / diskName, bytes);
    RunResult run = RunChild(VEXLO_PATH, {"/crc", "pic.gif"}, "", folder.path());
    EXPECT_EQ(run.exitCode, 0) << diskName;
    EXPECT_EQ(Row(run, crcRow), CrcLine("PIC.GIF", bytes)) << diskName;
  }
}

struct TailCase {
  std::vector<std::string> args;
  const char* shownName;
};

// The options in any order and case, a later name replacing an earlier one,
// and an option written straight after the name.
TEST_F(VexloCrcTest, ReadsTheNameFromAnyCommandLine) {
  const std::map<std::string, std::string> files{
      {"A.GIF", RandomBytes(3000, 11)}, {"B.GIF", RandomBytes(3000, 12)}, {"PIC.GIF", RandomBytes(3000, 13)}};
  for (const auto& [name, bytes] : files) WriteFileBytes(scratch / name, bytes);
  for (const TailCase& c : {TailCase{{"/crc", "a.gif"}, "A.GIF"}, TailCase{{"pic.gif/crc"}, "PIC.GIF"},
                            TailCase{{"b.gif", "/CrC"}, "B.GIF"}, TailCase{{"/crc/l", "a.gif", "/x"}, "A.GIF"}}) {
    RunResult run = Vexlo(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args[0];
    EXPECT_EQ(Row(run, crcRow), CrcLine(c.shownName, files.at(c.shownName))) << c.args[0];
  }
}

// /CRC walks nothing and trims nothing: bytes after the trailer, a GIF87a
// and a file that is no GIF at all stay byte for byte.
TEST_F(VexloCrcTest, LeavesAnyFileAsItWas) {
  SKIP_WHERE_DISK_DEFECT("rewrite", "one file is written again for every case");
  for (const GifBytes& bytes :
       {SimpleGif() + "trailing junk", SimpleGif(4, 2, "GIF87a"), GifBytes("not a picture\r\n")}) {
    WriteFileBytes(scratch / "UP.GIF", bytes);
    RunResult run = Vexlo({"up.gif", "/crc"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Row(run, crcRow), CrcLine("UP.GIF", bytes));
    EXPECT_EQ(ReadFileBytes(scratch / "UP.GIF"), bytes);
  }
}

TEST_F(VexloCrcTest, MissingFileIsNotFound) {
  RunResult run = Vexlo({"/crc", "nosuch.gif"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.transcript.find("NOSUCH.GIF File Not Found!"), std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("CRC-32 for"), std::string::npos);
  EXPECT_FALSE(PathExists(scratch / "NOSUCH.GIF"));
  EXPECT_FALSE(PathExists(scratch / "nosuch.gif"));
}

// A directory passes the existence test but cannot be summed: the failure
// path with the files layer's access error, never a CRC.
TEST_F(VexloCrcTest, DirectoryEndsThroughTheFailurePath) {
  ASSERT_EQ(mkdir((scratch / "PICS").c_str(), 0755), 0);
  RunResult run = Vexlo({"/crc", "pics"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(Row(run, crcRow), "PICS is a folder, not a file.");
  EXPECT_EQ(Row(run, crcRow + 1).rfind("Error 75 at pgm-ctr:", 0), 0u) << run.transcript;
  EXPECT_EQ(run.transcript.find("CRC-32 for"), std::string::npos);
}

}  // namespace
