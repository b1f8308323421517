// /V's verifier over LZW streams written code by code, one case for each
// rule of what decodes whole and what does not, each verdict held against
// the plain full decoder of tests/support (which writes the pixels) as
// well as against the line the case expects; then the full decoder's
// pixels against Pillow's on the bundled samples, and the verifier against
// the full decoder there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "gif_builder.h"
#include "gif_full_decoder.h"
#include "gif_verify.h"
#include "gif_walker.h"
#include "harness.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;

using Code = std::pair<int, int>;  // a code and the width it is written in

// Codes packed as GIF packs them: each code's lowest bit first, one code
// right after the other.
std::string PackCodes(const std::vector<Code>& codes) {
  std::string bytes;
  int bitCount = 0;
  for (auto [code, width] : codes) {
    for (int bit = 0; bit < width; ++bit, ++bitCount) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      if (code >> bit & 1) bytes.back() = static_cast<char>(bytes.back() | 1 << (bitCount % 8));
    }
  }
  return bytes;
}

// `count` literals (index i modulo the colour count) after a clear code,
// each in the width a decoder reads it in: a literal after the first one
// behind the clear adds a table entry, and the width grows once the next
// free entry reaches 2^width, up to 12 bits; a full table adds nothing.
std::vector<Code> LiteralRun(int minCodeSize, int count) {
  int clear = 1 << minCodeSize;
  int width = minCodeSize + 1;
  int next = clear + 2;
  std::vector<Code> codes{{clear, width}};
  for (int i = 0; i < count; ++i) {
    codes.push_back({i % clear, width});
    if (i > 0 && next < 4096) {
      ++next;
      if (next == 1 << width && width < 12) ++width;
    }
  }
  return codes;
}

std::vector<Code> Join(std::vector<Code> a, const std::vector<Code>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A clear code in 12 bits, as after a full table, then `count` literals
// from 9 bits on, and the end code.
std::vector<Code> ClearedRun(int count) {
  std::vector<Code> codes = LiteralRun(8, count);
  codes[0].second = 12;
  codes.push_back({257, codes.back().second});
  return codes;
}

// `count` clear codes in `width` bits.
std::vector<Code> Clears(int clear, int width, int count) { return std::vector<Code>(count, Code{clear, width}); }

std::vector<std::string> Pieces(const std::string& data) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < data.size(); at += 255) pieces.push_back(data.substr(at, 255));
  return pieces;
}

// A 4-colour picture: 13 header bytes and a 12-byte table, so the first
// image's descriptor is at 25, its code size byte at 35, its first size
// byte at 36 and its data from 37 on.
const std::string head = GifHeader("GIF89a", 8, 8, ScreenFlags(true, 1)) + ColourTable(1);

std::string Image(uint16_t width, uint16_t height, int minCodeSize, const std::string& data, bool interlaced = false) {
  return ImageBlock(width, height, ImageFlags(false, 0, interlaced), "", static_cast<uint8_t>(minCodeSize),
                    Pieces(data));
}

std::string Picture(const std::string& images) { return head + images + GifTrailer(); }

// A whole image of 4 pixels in 2-bit codes: clear, four literals, end code.
const std::string goodImage = Image(2, 2, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));

struct StreamCase {
  const char* name;
  std::string bytes;
  std::string message;  // "" when the picture decodes whole
};

class VerifyTest : public testing::TestWithParam<StreamCase> {
 protected:
  VerifyTest() : cwd_(dir_.path()) {}
  // /V as the run makes it, the verifier fed from the walk's reads: its
  // verdict, and the walk's facts as a walk without it finds them.
  PictureDataCheck Check(const std::string& bytes, int threads) {
    WriteFileBytes(dir_ / "PIC.GIF", bytes);
    ResetProgramState();
    GifFacts plain, fed;
    const int16_t plainResult = WalkGif("PIC.GIF", "", plain);
    PictureDataCheck check;
    const int16_t fedResult = WalkAndVerifyGif("PIC.GIF", "", fed, check, threads);
    // A walked picture whose signature is neither GIF87a nor GIF89a is /V's
    // "Invalid Header!"; otherwise the walk's own result.
    if (fedResult == walkBadHeader && plainResult == walkDone) {
      check.verdict = DataVerdict::BadHeader;
    } else {
      EXPECT_EQ(fedResult, plainResult);
    }
    EXPECT_EQ(fed.streamCrc, plain.streamCrc);
    EXPECT_EQ(fed.imageSize, plain.imageSize);
    EXPECT_EQ(fed.brandRecord, plain.brandRecord);
    EXPECT_EQ(fed.liteFlag, plain.liteFlag);
    return check;
  }
  ScratchDir dir_;
  WorkingDir cwd_;
};

TEST_P(VerifyTest, GivesTheVerdictOfTheFullDecoder) {
  const StreamCase& c = GetParam();
  // The stream must be one the block walk accepts: /V looks only at those.
  WriteFileBytes(dir_ / "PIC.GIF", c.bytes);
  ResetProgramState();
  GifFacts facts;
  ASSERT_EQ(WalkGif("PIC.GIF", "", facts), walkDone);
  EXPECT_EQ(FullDecodeGif(c.bytes).verdict, c.message) << "the full decoder";
  for (int threads : {1, 4}) {
    PictureDataCheck check = Check(c.bytes, threads);
    EXPECT_EQ(check.message, c.message) << threads << " threads";
    EXPECT_EQ(check.verdict, c.message.empty() ? DataVerdict::Whole : DataVerdict::Damaged);
  }
}

// 3-bit codes (minimum code size 2): clear 4, end 5, the first free entry 6.
// A run of clear codes that takes up a sub-block to its last bits: the
// first sub-block holds clear, 1, fifty clears and 2 (159 bits in 20
// bytes); 3 begins in its last bit and ends in the second sub-block.
const std::string clearsToTheEnd =
    PackCodes(Join(Join({{4, 3}, {1, 3}}, Clears(4, 3, 50)), {{2, 3}, {3, 3}, {0, 3}, {1, 4}, {5, 4}}));

const std::vector<StreamCase> streamCases = {
    {"Whole", Picture(goodImage), ""},
    {"TinyImagesOfTheBuilder", Picture(TinyImage(8, 8) + TinyImage(3, 5, 8, 7)), ""},
    // 4 (clear) 0 7: the next free entry is 6 (a literal right after a clear
    // makes none); 7 ends in bit 8, the data's second byte, at 38.
    {"CodeAboveTheNextFreeEntry", Picture(Image(2, 2, 2, PackCodes({{4, 3}, {0, 3}, {7, 3}}))),
     "Image 1 of 1 has an invalid code at byte 38!"},
    {"NextFreeEntryRightAfterAClear", Picture(Image(2, 2, 2, PackCodes({{4, 3}, {6, 3}}))),
     "Image 1 of 1 has an invalid code at byte 37!"},
    {"NextFreeEntryAtTheStart", Picture(Image(2, 2, 2, PackCodes({{6, 3}, {1, 3}, {1, 3}}))),
     "Image 1 of 1 has an invalid code at byte 37!"},
    {"NextFreeEntryAfterALaterClear", Picture(Image(2, 2, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}}))),
     "Image 1 of 1 has an invalid code at byte 38!"},
    // No clear at the start: the data begins as right after one.
    {"LiteralsWithoutAClear", Picture(Image(2, 2, 2, PackCodes({{1, 3}, {2, 3}, {3, 3}, {0, 4}}))), ""},
    // KwKwK: 1, then 6 (the next free entry, with a string before): 1 1.
    {"CodeEqualToTheNextFreeEntry", Picture(Image(3, 1, 2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}}))), ""},
    {"KwKwKCountsTwoPixels", Picture(Image(4, 1, 2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}}))),
     "Image 1 of 1 ends 1 pixels short!"},
    // Literals 0 1 2 make entries 6 and 7; 7 brings the next free entry to
    // 8 = 2^3, so the code after 2 is 4 bits wide.
    {"WidensAfterTheEntryThatReachesTheWidth",
     Picture(Image(5, 1, 2, PackCodes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {8, 4}, {5, 4}}))), ""},
    // A code written in 3 bits after the widening is read with the first
    // bit of the next: 3 (011) and the low bit of 5 make 11, above 8.
    {"WideningOneCodeLateMisreads",
     Picture(Image(5, 1, 2, PackCodes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}))),
     "Image 1 of 1 has an invalid code at byte 38!"},
    // 8-bit literals: 3838 after the first fill the table (the last entry
    // made is 4095); codes then go on at 12 bits without new entries.
    {"FullTableGoesOnAtTwelveBits", Picture(Image(100, 50, 8, PackCodes(LiteralRun(8, 5000)))), ""},
    {"FullTableCountsEveryCode", Picture(Image(100, 51, 8, PackCodes(LiteralRun(8, 5000)))),
     "Image 1 of 1 ends 100 pixels short!"},
    // With the table full, 4095 is the last entry (a string of two) and may be used.
    {"FullTableLastEntry", Picture(Image(2, 2501, 8, PackCodes(Join(LiteralRun(8, 5000), {{4095, 12}})))), ""},
    {"FullTableThenAClear", Picture(Image(100, 51, 8, PackCodes(Join(LiteralRun(8, 5000), ClearedRun(100))))), ""},
    {"ClearsUpToTheEndOfASubBlock",
     Picture(ImageBlock(5, 1, 0, "", 2, {clearsToTheEnd.substr(0, 20), clearsToTheEnd.substr(20)})), ""},
    {"ClearsUpToTheEndOfASubBlockOnePixelShort",
     Picture(ImageBlock(6, 1, 0, "", 2, {clearsToTheEnd.substr(0, 20), clearsToTheEnd.substr(20)})),
     "Image 1 of 1 ends 1 pixels short!"},
    {"EndCodeEarly", Picture(Image(2, 2, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}, {3, 3}}))),
     "Image 1 of 1 ends 2 pixels short!"},
    {"EndCodeLate", Picture(Image(2, 1, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}))), ""},
    {"EndCodeMissing", Picture(Image(2, 2, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}}))), ""},
    {"GarbageAfterTheLastPixel",
     Picture(Image(2, 2, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}}) + "\xFF\xFF")), ""},
    // Two bits are left after 4 and 1: too few for a code.
    {"DataEndsShort", Picture(Image(2, 2, 2, PackCodes({{4, 3}, {1, 3}}))), "Image 1 of 1 ends 3 pixels short!"},
    {"NoDataAtAll", Picture(ImageBlock(2, 2, 0, "", 2, {})), "Image 1 of 1 ends 4 pixels short!"},
    {"CodeSize1", Picture(Image(2, 2, 1, PackCodes({{2, 2}, {1, 2}, {0, 2}, {1, 2}, {1, 3}, {3, 3}}))),
     "Image 1 of 1 has LZW code size 1!"},
    {"CodeSize2", Picture(goodImage), ""},
    {"CodeSize8", Picture(Image(2, 1, 8, PackCodes({{256, 9}, {200, 9}, {7, 9}, {257, 9}}))), ""},
    {"CodeSize9", Picture(Image(2, 1, 9, PackCodes({{512, 10}, {200, 10}, {7, 10}, {513, 10}}))),
     "Image 1 of 1 has LZW code size 9!"},
    {"CodeSize12", Picture(Image(2, 1, 12, "\x01\x02\x03")), "Image 1 of 1 has LZW code size 12!"},
    {"CodeSize0", Picture(Image(2, 1, 0, "\x01")), "Image 1 of 1 has LZW code size 0!"},
    {"ImageOfNoPixelsBesideAWholeOne", Picture(Image(0, 5, 2, "") + goodImage), ""},
    {"ImageOfNoPixelsAlone", Picture(Image(0, 5, 2, "")), "No image in the file!"},
    {"ImageOfNoPixelsWithABadCodeSize", Picture(Image(5, 0, 12, "") + goodImage), "Image 1 of 2 has LZW code size 12!"},
    {"NoImage", Picture(CommentBlock({"just a comment"})), "No image in the file!"},
    {"InterlacedWhole", Picture(TinyImage(1, 1) + Image(3, 9, 2, LzwData(std::vector<uint8_t>(27, 2), 2), true)), ""},
    {"InterlacedCutShort", Picture(Image(3, 9, 2, LzwData(std::vector<uint8_t>(20, 2), 2), true)),
     "Image 1 of 1 ends 7 pixels short!"},
    {"ColourIndexBeyondTheTable", Picture(Image(2, 1, 4, PackCodes({{16, 5}, {15, 5}, {9, 5}, {17, 5}}))), ""},
    {"OnlyALaterImageIsBad",
     Picture(goodImage + GraphicControlBlock(4) + goodImage + Image(2, 2, 2, PackCodes({{4, 3}, {2, 3}})) + goodImage),
     "Image 3 of 4 ends 3 pixels short!"},
    {"TheFirstOfTwoBadImagesIsNamed",
     Picture(goodImage + Image(2, 2, 3, "") + Image(2, 2, 2, PackCodes({{4, 3}, {0, 3}, {7, 3}}))),
     "Image 2 of 3 ends 4 pixels short!"},
    {"BadImageAfterAnImageOfNoPixels", Picture(Image(0, 0, 2, "") + Image(2, 2, 2, PackCodes({{4, 3}, {6, 3}}))),
     "Image 2 of 2 has an invalid code at byte 49!"},
};

INSTANTIATE_TEST_SUITE_P(Streams, VerifyTest, testing::ValuesIn(streamCases),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// Codes as an encoder might write them, and some no encoder would: each
// one a literal or an entry already made (the next free one, KwKwK,
// among them), now and then a run of clears of up to sixty, and once in a
// while a code above the next free entry; the data is cut into sub-blocks
// of any size. Each picture's verdict is the full decoder's, wherever the
// sub-blocks end.
struct RandomStream {
  std::vector<Code> codes;
  uint64_t pixels = 0;  // what the codes make, up to the first bad one
};

RandomStream RandomCodes(std::mt19937& random, int minCodeSize, int count) {
  const int clear = 1 << minCodeSize;
  RandomStream stream;
  std::vector<uint64_t> lengths(4096, 1);
  int width = minCodeSize + 1, next = clear + 2;
  int64_t previous = -1;  // the code before, since the last clear
  bool bad = false;
  for (int i = 0; i < count; ++i) {
    if (random() % 40 == 0) {
      // The first in the width of the moment, the rest in the width after a clear.
      for (int run = 1 + random() % 60; run > 0; --run) {
        stream.codes.push_back({clear, width});
        width = minCodeSize + 1;
      }
      next = clear + 2;
      previous = -1;
      continue;
    }
    // A full table makes no entry: 4095 is then the highest code.
    const int highest = std::min(next, 4095);
    int code = previous < 0 ? static_cast<int>(random() % clear) : static_cast<int>(random() % (highest - 1));
    if (previous >= 0 && code >= clear) code += 2;  // past the clear and end codes
    if (previous >= 0 && next < 4096 && (next + 1 < 1 << width) && random() % 1000 == 0) code = next + 1;
    stream.codes.push_back({code, width});
    if (previous >= 0 && code > next) bad = true;
    // The entry this code makes (a KwKwK code's own length).
    if (previous >= 0 && next < 4096) {
      lengths[next] = lengths[previous] + 1;
      ++next;
      if (next == 1 << width && width < 12) ++width;
    }
    if (!bad) stream.pixels += lengths[code];
    previous = code;
  }
  if (random() % 2 == 0) stream.codes.push_back({clear + 1, width});
  return stream;
}

TEST_F(VerifyTest, RandomStreamsInRandomSubBlocksGiveTheFullDecodersVerdict) {
  std::mt19937 random(26);
  int whole = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    const int minCodeSize = 2 + static_cast<int>(random() % 7);
    RandomStream stream = RandomCodes(random, minCodeSize, 50 + static_cast<int>(random() % 3000));
    const std::string data = PackCodes(stream.codes);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < data.size();) {
      const size_t most = random() % 2 ? 255 : 24;
      const size_t size = std::min<size_t>(data.size() - at, 1 + random() % most);
      pieces.push_back(data.substr(at, size));
      at += size;
    }
    // As many rows of 64 as the codes fill, or one more: whole, or short.
    const uint16_t height = static_cast<uint16_t>(std::max<uint64_t>(1, stream.pixels / 64 + random() % 2));
    const std::string bytes = Picture(ImageBlock(64, height, 0, "", static_cast<uint8_t>(minCodeSize), pieces));
    const std::string expected = FullDecodeGif(bytes).verdict;
    (expected.empty() ? whole : refused)++;
    for (int threads : {1, 4}) ASSERT_EQ(Check(bytes, threads).message, expected) << "round " << round;
  }
  // Both kinds of verdict came up often.
  EXPECT_GT(whole, 50);
  EXPECT_GT(refused, 50);
}

// Pictures larger than the verifier's piece in memory: an image whose data
// streams through it, and an animation whose frames are shared among the
// workers, each with its one bad place near the end.
class LargeVerifyTest : public VerifyTest {};

TEST_F(LargeVerifyTest, AnImageLargerThanThePieceIsCountedAsItStreams) {
  const int width = 2470, height = 2400;  // 5.9 M pixels in 9-bit codes: 6.7 MB
  std::vector<uint8_t> pixels(size_t{width} * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 247);
  std::string data = LzwData(pixels, 8, 247);
  std::string whole = head + ImageWithData(width, height, 8, data) + GifTrailer();
  EXPECT_EQ(Check(whole, 0).message, "");
  std::string cut = data.substr(0, data.size() - 1000);
  std::string shortPicture = head + ImageWithData(width, height, 8, cut) + GifTrailer();
  std::string expected = FullDecodeGif(shortPicture).verdict;
  EXPECT_NE(expected, "");
  EXPECT_EQ(Check(shortPicture, 0).message, expected);
  // A code of 511 (far above the next free entry) written over the last
  // bytes of the data: found at the byte where it ends.
  std::string damaged = whole;
  size_t nearTheEnd = head.size() + 11 + (data.size() / 255 - 2) * 256 + 100;  // inside a sub-block's data
  damaged[nearTheEnd] = '\xFF';
  damaged[nearTheEnd + 1] = '\xFF';
  expected = FullDecodeGif(damaged).verdict;
  EXPECT_NE(expected.find("invalid code at byte"), std::string::npos) << expected;
  EXPECT_EQ(Check(damaged, 0).message, expected);
}

TEST_F(LargeVerifyTest, TheFirstBadFrameIsNamedHoweverTheFramesAreShared) {
  std::vector<uint8_t> pixels(128 * 128);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 256);
  std::string frame = GraphicControlBlock(4) + ImageWithData(128, 128, 8, LzwData(pixels, 8));
  std::string shortFrame = GraphicControlBlock(4) + ImageWithData(128, 128, 8, LzwData(pixels, 8).substr(0, 9000));
  std::string frames;
  for (int i = 0; i < 400; ++i) frames += (i == 310 || i == 350) ? shortFrame : frame;  // 7.4 MB
  std::string bytes = head + frames + GifTrailer();
  std::string expected = FullDecodeGif(bytes).verdict;
  EXPECT_EQ(expected.rfind("Image 311 of 400 ends ", 0), 0u) << expected;
  for (int threads : {1, 3, 15}) EXPECT_EQ(Check(bytes, threads).message, expected) << threads << " threads";
}

// Frames that each lie in several of the walk's windows (256 KB): held for
// a worker over three or four of them; the short one is named.
TEST_F(LargeVerifyTest, FramesOverSeveralWindowsAreCountedWhole) {
  std::vector<uint8_t> pixels(900 * 900);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 % 251);
  const std::string data = LzwData(pixels, 8);
  std::string frames;
  for (int i = 0; i < 9; ++i) frames += ImageWithData(900, 900, 8, i == 6 ? data.substr(0, data.size() - 50) : data);
  std::string bytes = head + frames + GifTrailer();
  std::string expected = FullDecodeGif(bytes).verdict;
  EXPECT_EQ(expected.rfind("Image 7 of 9 ends ", 0), 0u) << expected;
  for (int threads : {1, 4}) EXPECT_EQ(Check(bytes, threads).message, expected) << threads << " threads";
}

// --- The bundled samples ------------------------------------------------------

struct PillowImage {
  int64_t dataOffset = 0;
  int width = 0, height = 0;
  std::string status;
  std::string indexes;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Pillow's decoder run on every image of the file (tests/support/pillow_indexes.py).
std::vector<PillowImage> PillowImages(const std::string& path) {
  std::string command = "/usr/bin/python3 " SOURCE_TREE "/tests/support/pillow_indexes.py '" + path + "'";
  std::vector<PillowImage> images;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return images;
  std::string out;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    PillowImage image;
    std::string hex;
    fields >> image.dataOffset >> image.width >> image.height >> image.status >> hex;
    image.indexes = FromHex(hex);
    images.push_back(image);
  }
  return images;
}

bool PillowThere() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

std::vector<fs::path> Samples() {
  std::vector<fs::path> samples;
  if (!fs::is_directory(SAMPLES_DIR)) return samples;
  for (const auto& entry : fs::directory_iterator(SAMPLES_DIR)) {
    if (entry.path().extension() == ".gif") samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

TEST(FullDecoderSamples, MakesPillowsPaletteIndexesOfEveryImage) {
  if (Samples().empty() || !PillowThere()) GTEST_SKIP() << "no samples, or no Pillow (python3-pil)";
  int compared = 0;
  for (const fs::path& sample : Samples()) {
    std::string bytes = ReadFileBytes(sample);
    FullDecode decode = FullDecodeGif(bytes);
    if (decode.verdict == "header" || decode.verdict == "blocks") continue;
    std::vector<PillowImage> pillow = PillowImages(sample);
    ASSERT_EQ(pillow.size(), decode.images.size()) << sample;
    for (size_t i = 0; i < pillow.size(); ++i) {
      const FullImage& image = decode.images[i];
      EXPECT_EQ(pillow[i].dataOffset, image.dataOffset) << sample << " image " << i + 1;
      uint64_t wanted = uint64_t{image.width} * image.height;
      if (pillow[i].status == "skipped" || wanted == 0 || image.indexes.size() < wanted) continue;
      // A whole image is whole to Pillow too, with the same indexes.
      EXPECT_EQ(pillow[i].status, "whole") << sample << " image " << i + 1;
      EXPECT_TRUE(pillow[i].indexes == std::string(image.indexes.begin(), image.indexes.end()))
          << sample << " image " << i + 1;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100) << "images compared";
}

TEST_F(LargeVerifyTest, GivesTheFullDecodersVerdictOnEverySample) {
  if (Samples().empty()) GTEST_SKIP() << "no samples in " SAMPLES_DIR;
  for (const fs::path& sample : Samples()) {
    std::string bytes = ReadFileBytes(sample);
    GifFacts facts;
    WriteFileBytes(dir_ / "PIC.GIF", bytes);
    ResetProgramState();
    if (WalkGif("PIC.GIF", "", facts) != walkDone) continue;
    FullDecode decode = FullDecodeGif(bytes);
    PictureDataCheck check = Check(bytes, 0);
    if (decode.verdict == "header") {
      EXPECT_EQ(check.verdict, DataVerdict::BadHeader) << sample;
    } else {
      EXPECT_EQ(check.message, decode.verdict) << sample;
    }
  }
}

}  // namespace
