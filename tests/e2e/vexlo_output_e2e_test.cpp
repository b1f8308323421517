// A headless Vexlo run whose transcript cannot reach standard output (closed,
// or on a full device) must not look like success to the batch file that
// ran it: a run that would end with 0 ends with the error of the write (75
// for a closed output, 61 for a full device), one that failed keeps its own
// code, and standard error says what happened.
#include <gtest/gtest.h>

#include "child_process.h"
#include "gif_builder.h"
#include "gif_decoder.h"
#include "harness.h"

namespace {

const GifBytes picture = SimpleGif(4, 2, "GIF87a");

struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  std::string keys;
  int exitCode;  // with standard output in order
  bool brands = false;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class VexloLostOutput : public testing::TestWithParam<OutputCase> {};

int ExpectedCode(const OutputCase& c, ChildOutput output) {
  if (c.exitCode != 0) return c.exitCode;
  return output == ChildOutput::Closed ? 75 : 61;
}

TEST_P(VexloLostOutput, IsNeverSuccess) {
  const OutputCase& c = GetParam();
  if (c.brands) SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  for (ChildOutput output : {ChildOutput::Closed, ChildOutput::FullDisk}) {
    const char* where = output == ChildOutput::Closed ? "closed" : "/dev/full";
    ScratchDir dir;
    WriteFileBytes(dir / "PIC.GIF", picture);
    RunningChild child = StartChild(VEXLO_PATH, c.args, dir.path(), {}, output);
    SendKeys(child, c.keys);
    RunResult run = FinishChild(child);
    EXPECT_EQ(run.exitCode, ExpectedCode(c, output)) << where << "\n" << run.errors;
    EXPECT_NE(run.errors.find("cannot write to standard output"), std::string::npos) << where << "\n" << run.errors;
    // What the run did to the picture stands: a finished brand is a whole
    // one, anything else left the picture as it was.
    GifBytes after = ReadFileBytes(dir / "PIC.GIF");
    EXPECT_EQ(after != picture, c.brands) << where;
    if (after != picture) {
      EXPECT_EQ(DecodeGif(after).frames, DecodeGif(picture).frames) << where;
      EXPECT_NE(after.find("VX12"), std::string::npos) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, VexloLostOutput,
                         testing::Values(OutputCase{"CrcOnly", {"pic.gif", "/crc"}, "", 0},
                                         OutputCase{"CrcOnlyOfAMissingFile", {"/crc", "nothere.gif"}, "", 1},
                                         OutputCase{"Brand", {"pic.gif"}, "HELLO\x1b\r", 0, true},
                                         OutputCase{"AbortAtTheDescription", {"pic.gif"}, "\x1b", 1},
                                         OutputCase{"MissingArguments", {}, "", 255}),
                         [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
