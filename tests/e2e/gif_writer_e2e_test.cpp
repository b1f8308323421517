// The pictures of gif_writer, which the bench scripts time: each is a whole
// GIF that Vexlo's walk accepts to its last byte, and those made of real LZW
// data read as their pixels in the independent decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_decoder.h"
#include "harness.h"

namespace {

std::string Written(const ScratchDir& dir, const std::vector<std::string>& args) {
  RunResult run = RunChild(GIF_WRITER_PATH, args, "", dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  return ReadFileBytes(dir / args.at(1));
}

// Vexlo's test and report of the picture, stopped by Esc at the description:
// the image size it found and what follows the trailer.
void ExpectWalkedWhole(const ScratchDir& dir, const std::string& name, size_t size) {
  RunResult run = RunChild(VEXLO_PATH, {name}, "\x1b", dir.path());
  std::vector<std::string> rows = run.Rows();
  std::string sizes = "Image Size: " + std::to_string(size) + " bytes";
  EXPECT_NE(std::find(rows.begin(), rows.end(), sizes), rows.end()) << run.transcript;
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Xtra Bytes: 0 bytes"), rows.end()) << run.transcript;
  EXPECT_EQ(run.exitCode, 1) << run.transcript;  // the abort at the description
}

TEST(GifWriter, WelcomeIsTheBuildersSample) {
  ScratchDir dir;
  EXPECT_EQ(Written(dir, {"welcome", "WELCOME.GIF"}), WelcomeGif());
}

TEST(GifWriter, WideIsOneImageOfLiteralCodes) {
  ScratchDir dir;
  std::string bytes = Written(dir, {"wide", "WIDE.GIF", "1"});
  // 1 MiB of periods of 279 bytes, 16 to a row of 3952 pixels: 234 rows.
  DecodedGif gif = DecodeGif(bytes);
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.width, 3952);
  EXPECT_EQ(gif.height, 234);
  ASSERT_EQ(gif.frames.size(), 1u);
  // Grey ramp: pixel x of a row has colour x modulo 247.
  const std::string& rgb = gif.frames[0].rgb;
  for (size_t x : {0u, 246u, 247u, 3951u}) EXPECT_EQ(static_cast<unsigned char>(rgb[x * 3]), x % 247) << x;
  ExpectWalkedWhole(dir, "WIDE.GIF", bytes.size());
}

TEST(GifWriter, FramesAreAnAnimationOfRealPictures) {
  ScratchDir dir;
  std::string bytes = Written(dir, {"frames", "FRAMES.GIF", "1"});
  EXPECT_LE(bytes.size(), 1000000u);
  DecodedGif gif = DecodeGif(bytes);
  ASSERT_EQ(gif.error, "");
  ASSERT_GE(gif.frames.size(), 4u);
  EXPECT_EQ(gif.frames.size() % 4, 0u) << "whole rounds of the four frames";
  // Frame k, pixel (x, y): colour (x + y + 37k) modulo 256 of a table whose
  // entry i is 3i, 3i + 1, 3i + 2.
  for (size_t k = 0; k < 4; ++k) {
    const DecodedFrame& frame = gif.frames[k];
    ASSERT_EQ(frame.rgb.size(), 256u * 256 * 3);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{255, 255}, std::pair{10, 200}}) {
      int index = (x + y + 37 * static_cast<int>(k)) % 256;
      size_t at = (static_cast<size_t>(y) * 256 + x) * 3;
      EXPECT_EQ(static_cast<unsigned char>(frame.rgb[at]), (3 * index) % 256) << k << ": " << x << "," << y;
    }
  }
  EXPECT_EQ(gif.frames[4].rgb, gif.frames[0].rgb);
  ExpectWalkedWhole(dir, "FRAMES.GIF", bytes.size());
}

TEST(GifWriter, TinyFramesAreOnePixelEach) {
  ScratchDir dir;
  std::string bytes = Written(dir, {"tiny", "TINY.GIF", "1000"});
  DecodedGif gif = DecodeGif(bytes);
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.frames.size(), 1000u);
  ExpectWalkedWhole(dir, "TINY.GIF", bytes.size());
}

TEST(GifWriter, OneByteSubBlocksFillTheImage) {
  ScratchDir dir;
  std::string bytes = Written(dir, {"bytes", "BYTES.GIF", "1"});
  // A megabyte less the part of a sub-block that would not fit.
  EXPECT_GE(bytes.size(), 999999u);
  EXPECT_LE(bytes.size(), 1000000u);
  // After the head (screen, table, looping block, descriptor, code size):
  // sub-blocks of one byte that count up, then the terminator and the trailer.
  const size_t head = 13 + 768 + 19 + 10 + 1;
  EXPECT_EQ(bytes.substr(head, 6), std::string("\x01\x00\x01\x01\x01\x02", 6));
  EXPECT_EQ(bytes.substr(head + 2 * 255, 4), std::string("\x01\xFF\x01\x00", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x00\x3B", 2));
  ExpectWalkedWhole(dir, "BYTES.GIF", bytes.size());
}

TEST(GifWriter, RefusesWhatItCannotWrite) {
  ScratchDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{"wide", "X.GIF"},
                                        {"nothing", "X.GIF", "1"},
                                        {"frames", "X.GIF", "many"},
                                        {"frames", "X.GIF", "0"}}) {
    EXPECT_EQ(RunChild(GIF_WRITER_PATH, args, "", dir.path()).exitCode, 2) << args[0];
  }
  EXPECT_FALSE(PathExists(dir / "X.GIF"));
  EXPECT_EQ(RunChild(GIF_WRITER_PATH, {"welcome", "NO/SUCH/FOLDER.GIF"}, "", dir.path()).exitCode, 1);
}

}  // namespace
