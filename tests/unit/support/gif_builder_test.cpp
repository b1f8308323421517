// The builder's pieces that the tests, the tools and the sample rest on,
// read back by the independent decoder: the sample picture in the tree is
// exactly what the builder makes; its images are real pictures (a plain LZW
// decoder, the textbook one with growing code widths, reads back exactly the
// pixels TinyImage promises, for every code size and with a local colour
// table), LZW data with an early clear code still reads as its pixels, and
// the byte ramp table counts up; and the test's own GIF reader takes whole
// pictures apart as viewers do.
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

// Joins the data sub-blocks that start at `at`; leaves `at` after the terminator.
std::string JoinSubBlocks(const std::string& bytes, size_t& at) {
  std::string data;
  while (static_cast<unsigned char>(bytes.at(at)) != 0) {
    size_t size = static_cast<unsigned char>(bytes[at]);
    data += bytes.substr(at + 1, size);
    at += size + 1;
  }
  ++at;
  return data;
}

struct ImageCase {
  uint16_t width, height;
  int minCodeSize, localTableBits;
};

class TinyImageTest : public testing::TestWithParam<ImageCase> {};

TEST_P(TinyImageTest, DecodesToThePromisedPixels) {
  const ImageCase& c = GetParam();
  std::string image = TinyImage(c.width, c.height, c.minCodeSize, c.localTableBits);
  ASSERT_EQ(image[0], ',');
  const std::string size{static_cast<char>(c.width & 0xFF), static_cast<char>(c.width >> 8),
                         static_cast<char>(c.height & 0xFF), static_cast<char>(c.height >> 8)};
  EXPECT_EQ(image.substr(5, 4), size);
  unsigned char flags = static_cast<unsigned char>(image[9]);
  size_t at = 10;
  if (c.localTableBits >= 0) {
    EXPECT_EQ(flags, 0x80 | c.localTableBits);
    at += ColourTable(c.localTableBits).size();
  } else {
    EXPECT_EQ(flags, 0);
  }
  int codeSize = image[at++];
  std::vector<uint8_t> pixels = DecodeLzw(JoinSubBlocks(image, at), codeSize);
  EXPECT_EQ(at, image.size()) << "the image ends with its terminator";
  std::vector<uint8_t> expected;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) expected.push_back(static_cast<uint8_t>((x + y) % (1 << codeSize)));
  EXPECT_EQ(pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyImageTest,
                         testing::Values(ImageCase{4, 2, 2, -1}, ImageCase{1, 1, 2, -1}, ImageCase{30, 20, 8, -1},
                                         ImageCase{17, 9, 4, -1}, ImageCase{7, 3, 3, 2}, ImageCase{5, 5, 2, 6}));

// The reader that the fault tables trust: the builder's picture reads as its
// promised pixels, a comment or bytes after the trailer change nothing, and
// the damage a brand cut short could do is caught.
TEST(GifReader, ReadsWholePicturesAndCatchesDamage) {
  const std::string picture = SimpleGif(4, 2, "GIF87a");
  const std::string body = picture.substr(0, picture.size() - 1);
  DecodedGif plain = DecodeGif(picture);
  ASSERT_EQ(plain.error, "");
  EXPECT_EQ(plain.width, 4);
  ASSERT_EQ(plain.frames.size(), 1u);
  std::string rgb;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) rgb += std::string(3, static_cast<char>((x + y) % 4));
  EXPECT_EQ(plain.frames[0].rgb, rgb);

  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"bytes after the trailer", picture + "!junk", true},
      {"a comment before the trailer", body + CommentBlock({"VX12", "hello"}) + GifTrailer(), true},
      {"the trailer turned into an introducer", body + "!", false},
      {"an extension without its end", body + std::string("!\xFE\x04VX12", 7), false},
      {"no trailer", body, false},
      {"a signature viewers refuse", "GIF88a" + picture.substr(6), false},
      {"an unknown block", body + "\x01" + GifTrailer(), false},
      {"image data cut short", picture.substr(0, picture.size() - 4), false},
  };
  for (const Case& c : cases) {
    DecodedGif read = DecodeGif(c.bytes);
    EXPECT_EQ(read.error.empty(), c.reads) << c.name << ": " << read.error;
    if (c.reads) {
      EXPECT_EQ(read.frames, plain.frames) << c.name;
    }
  }
}

TEST(GifBuilder, GifOfLengthIsExactAndEndsWithTheTrailer) {
  for (size_t length : {49u, 50u, 300u, 303u, 304u, 1000u, 65536u}) {
    std::string bytes = GifOfLength(length);
    EXPECT_EQ(bytes.size(), length);
    EXPECT_EQ(bytes.back(), ';') << length;
  }
}

TEST(GifBuilder, ReferenceCrcMatchesKnownValues) {
  EXPECT_EQ(ReferenceCrcText(""), "00000000");
  EXPECT_EQ(ReferenceCrcText("123456789"), "CBF43926");
  EXPECT_EQ(ReferenceCrcText("The quick brown fox jumps over the lazy dog"), "414FA339");
}

}  // namespace
