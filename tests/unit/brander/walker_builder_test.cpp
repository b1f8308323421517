// The GIF builder's images must be real pictures: a plain LZW decoder (the
// textbook one, with growing code widths) reads back exactly the pixels
// TinyImage promises, for every code size and with a local colour table;
// and the test's own GIF reader takes whole pictures apart as viewers do.
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "gif_decoder.h"

namespace {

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
