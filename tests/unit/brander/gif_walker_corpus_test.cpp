// Inputs kept from the walker's fuzzer: those it once failed on
// (tests/fuzz/regressions) and the merged corpus of its long runs
// (tests/fuzz/corpus), hostile bytes of every shape. Each must walk to a
// defined result, leave the picture as it was, and end a successful walk on
// a trailer byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "gif_walker.h"
#include "harness.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;

// Made absolute before the test changes its working folder (__FILE__ may be relative).
const fs::path fuzzFolder = fs::absolute(fs::path(__FILE__).parent_path() / "../../fuzz");

TEST(WalkerRegression, KeptInputsWalkToADefinedResult) {
  std::vector<fs::path> inputs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fuzzFolder / "regressions", error)) {
    if (entry.path().extension() == ".gif") inputs.push_back(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(fuzzFolder / "corpus", error)) inputs.push_back(entry.path());
  if (inputs.empty()) GTEST_SKIP() << "no kept inputs under " << fuzzFolder;
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  for (const fs::path& input : inputs) {
    std::string bytes = ReadFileBytes(input.string());
    WriteFileBytes(dir / "CASE.GIF", bytes);
    ResetProgramState();
    GifFacts facts;
    int16_t result = WalkGif("CASE.GIF", "OUT.TXT", facts);
    EXPECT_TRUE(result == 0 || result == -1 || result == -2) << input << ": " << result;
    if (result == 0) {
      ASSERT_GE(facts.imageSize, 14) << input;
      ASSERT_LE(facts.imageSize, static_cast<int64_t>(bytes.size())) << input;
      EXPECT_EQ(bytes[static_cast<size_t>(facts.imageSize) - 1], ';') << input;
    }
    EXPECT_TRUE(ReadFileBytes(dir / "CASE.GIF") == bytes) << input << " was changed";
  }
}

}  // namespace
