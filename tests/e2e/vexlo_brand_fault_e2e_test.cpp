// Vexlo as a program, branding a picture when the disk refuses the brand: a
// file size limit just above the picture, or a small file system that is
// full. The run must end through the failure path with a non-zero exit code,
// and the picture must be exactly what it was before the brand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <fstream>

#include "gif_builder.h"
#include "harness.h"

namespace {

const std::string keys = "HELLO\x1b\r";

struct LimitCase {
  const char* name;
  GifBytes upload;
  GifBytes left;     // the picture after the run: the upload less its bytes after the trailer
  size_t roomAbove;  // bytes the limit allows beyond the picture's length
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class VexloBrandUnderLimit : public testing::TestWithParam<LimitCase> {};

// The limit is set in this process for the moment of the fork, so the child
// inherits it; this process writes no file while it is set.
RunResult RunLimited(const ScratchDir& dir, rlim_t limit) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = limit;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif"}, keys, dir.path());
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  return run;
}

void ExpectFailedBrand(const RunResult& run) {
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.transcript.find("Branding PIC.GIF..."), std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("Succesful!"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("Error 61 at pgm-ctr:"), std::string::npos) << run.transcript;
}

TEST_P(VexloBrandUnderLimit, LeavesThePictureByteIdentical) {
  const LimitCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", c.upload);
  RunResult run = RunLimited(dir, c.upload.size() + c.roomAbove);
  ExpectFailedBrand(run);
  EXPECT_EQ(run.exitCode, 61);
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), c.left);
}

const GifBytes picture = GifOfLength(4000);

INSTANTIATE_TEST_SUITE_P(Limits, VexloBrandUnderLimit,
                         testing::Values(LimitCase{"NoRoomAtAll", picture, picture, 0},
                                         LimitCase{"RoomForOneByte", picture, picture, 1},
                                         LimitCase{"RoomForPartOfTheBlock", picture, picture, 60},
                                         LimitCase{"CutJunkThenNoRoom", picture + std::string(30, 'J'), picture, 40}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// A tmpfs of a few pages, filled up but for the page the picture ends in:
// the brand needs a page more than there is (ENOSPC, error 61).
class FullFileSystem : public testing::Test {
 protected:
  void SetUp() override {
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  // Fills the file system: writes until the disk refuses.
  void Fill() {
    std::ofstream filler(dir_ / "FILLER", std::ios::binary);
    std::string chunk(4096, 'F');
    while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && filler.flush()) {
    }
  }
  ScratchDir dir_;
  bool mounted_ = false;
};

TEST_F(FullFileSystem, BrandThatDoesNotFitLeavesThePictureByteIdentical) {
  // 4090 bytes: the picture's one page has room for 6 more, the brand needs more.
  const GifBytes gif = GifOfLength(4090);
  WriteFileBytes(dir_ / "PIC.GIF", gif);
  Fill();
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif"}, keys, dir_.path());
  ExpectFailedBrand(run);
  EXPECT_EQ(ReadFileBytes(dir_ / "PIC.GIF"), gif);
}

}  // namespace
