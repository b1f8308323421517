// The GIF builder's images must be real pictures: a plain LZW decoder (the
// textbook one, with growing code widths) reads back exactly the pixels
// TinyImage promises, for every code size and with a local colour table.
#include <gtest/gtest.h>

#include <map>

#include "gif_builder.h"

namespace {

// Decodes GIF LZW data; stops at the end code. Returns the colour indexes.
std::vector<uint8_t> DecodeLzw(const std::string& data, int minCodeSize) {
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  std::map<int, std::vector<uint8_t>> table;
  int width = minCodeSize + 1;
  int next = clearCode + 2;
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < clearCode; ++i) table[i] = {static_cast<uint8_t>(i)};
    width = minCodeSize + 1;
    next = clearCode + 2;
  };
  reset();
  std::vector<uint8_t> out;
  std::vector<uint8_t> previous;
  uint32_t bits = 0;
  int count = 0;
  size_t at = 0;
  for (;;) {
    while (count < width) {
      if (at >= data.size()) return out;  // ran out without an end code
      bits |= static_cast<uint32_t>(static_cast<unsigned char>(data[at++])) << count;
      count += 8;
    }
    int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    count -= width;
    if (code == clearCode) {
      reset();
      previous.clear();
      continue;
    }
    if (code == endCode) return out;
    std::vector<uint8_t> entry;
    if (table.count(code)) {
      entry = table[code];
    } else {
      entry = previous;
      entry.push_back(previous.at(0));
    }
    if (!previous.empty()) {
      std::vector<uint8_t> added = previous;
      added.push_back(entry[0]);
      table[next++] = added;
      if (next >= (1 << width) && width < 12) ++width;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = entry;
  }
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
