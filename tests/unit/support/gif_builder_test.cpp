// The builder's pieces that the tools and the sample rest on, read back by
// the independent decoder: the sample picture in the tree is exactly what the
// builder makes, LZW data with an early clear code still reads as its
// pixels, and the byte ramp table counts up.
#include "gif_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_decoder.h"
#include "harness.h"

namespace {

TEST(WelcomeGif, IsTheSampleInTheTree) {
  EXPECT_EQ(ReadFileBytes(std::string(SOURCE_TREE) + "/samples/WELCOME.GIF"), WelcomeGif())
      << "samples/WELCOME.GIF differs from the builder's picture: run tools/make-sample";
}

TEST(WelcomeGif, ShowsItsDiagonalBandsInItsPalette) {
  DecodedGif gif = DecodeGif(WelcomeGif());
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.width, 96);
  EXPECT_EQ(gif.height, 48);
  ASSERT_EQ(gif.frames.size(), 1u);
  const std::string& rgb = gif.frames[0].rgb;
  ASSERT_EQ(rgb.size(), 96u * 48 * 3);
  // Bands of 6 x 6 pixels, colour (x / 6 + y / 6) modulo 16 of a palette whose
  // entry i is i * 53, i * 97 + 40, 255 - i * 16 (each modulo 256).
  for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{6, 0}, std::pair{95, 47}, std::pair{50, 20}}) {
    int band = (x / 6 + y / 6) % 16;
    size_t at = (static_cast<size_t>(y) * 96 + x) * 3;
    EXPECT_EQ(static_cast<unsigned char>(rgb[at]), (band * 53) % 256) << x << "," << y;
    EXPECT_EQ(static_cast<unsigned char>(rgb[at + 1]), (band * 97 + 40) % 256) << x << "," << y;
    EXPECT_EQ(static_cast<unsigned char>(rgb[at + 2]), (255 - band * 16 + 256) % 256) << x << "," << y;
  }
}

TEST(LzwData, AClearCodeEveryFewLiteralsStillReadsAsThePixels) {
  struct Case {
    int minCodeSize;
    int literalsPerClear;  // 0: the most that keeps the code width
    size_t expectedBytes;  // for 600 pixels, when known
  };
  // With a clear code every 247 literals, 600 pixels are three clear codes,
  // 600 literals and the end code: 604 codes of 9 bits, 680 bytes.
  const Case cases[] = {{8, 247, 680}, {8, 0, 0}, {8, 1, 0}, {2, 0, 0}, {2, 1, 0}, {4, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minCodeSize << " / " << c.literalsPerClear);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 600; ++i) pixels.push_back(static_cast<uint8_t>((i * 7) % (1 << c.minCodeSize)));
    std::string data = LzwData(pixels, c.minCodeSize, c.literalsPerClear);
    EXPECT_EQ(DecodeLzw(data, c.minCodeSize), pixels);
    if (c.expectedBytes != 0) {
      EXPECT_EQ(data.size(), c.expectedBytes);
    }
  }
}

TEST(ByteRampTable, CountsUpThroughEveryByte) {
  std::string table = ByteRampTable(7);
  ASSERT_EQ(table.size(), 768u);
  for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(table[i]), i % 256) << i;
  EXPECT_EQ(ByteRampTable(0), std::string("\0\1\2\3\4\5", 6));
}

}  // namespace
