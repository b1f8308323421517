// The GIF walker over streams made byte by byte: header checks, the block
// loop, where a damaged stream is reported, and the facts a walk gathers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "crc32.h"
#include "gif_builder.h"
#include "gif_walker.h"
#include "harness.h"
#include "program.h"
#include "screen.h"
#include "text.h"

namespace {

struct WalkOutcome {
  int result = 0;
  GifFacts facts;
  std::string screen;  // what the walker printed (its messages)
};

// Each walk runs in a scratch folder on a file PIC.GIF holding the bytes.
class WalkerTest : public testing::Test {
 protected:
  WalkerTest() : cwd_(dir_.path()) {}

  WalkOutcome Walk(const std::string& bytes, const Text& extractName = "") {
    WriteFileBytes(dir_ / "PIC.GIF", bytes);
    ResetProgramState();
    WalkOutcome outcome;
    outcome.result = WalkGif("PIC.GIF", extractName, outcome.facts);
    outcome.screen = ScreenTranscript();
    return outcome;
  }

  ScratchDir dir_;
  WorkingDir cwd_;
};

// A 4 x 2 picture with a global table of 4 colours: 13 + 12 header bytes.
const std::string plainHeader = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);

// --- Header -----------------------------------------------------------------

struct HeaderCase {
  const char* name;
  std::string bytes;
  int result;
};

class HeaderTest : public WalkerTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, AcceptsOrRejects) {
  WalkOutcome walk = Walk(GetParam().bytes);
  EXPECT_EQ(walk.result, GetParam().result);
  EXPECT_EQ(walk.screen, "") << "the walker prints nothing for its header checks";
}

const std::string tail = TinyImage(4, 2) + GifTrailer();

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    testing::Values(
        HeaderCase{"gif87a", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1) + tail, 0},
        HeaderCase{"gif89a", plainHeader + tail, 0}, HeaderCase{"anyVersion", GifHeader("GIF8zz", 4, 2, 0) + tail, 0},
        HeaderCase{"noGlobalTable", GifHeader("GIF89a", 4, 2, ScreenFlags(false, 7)) + tail, 0},
        HeaderCase{"gif9", GifHeader("GIF98a", 4, 2, 0) + tail, -1},
        HeaderCase{"lowerCase", GifHeader("gif89a", 4, 2, 0) + tail, -1},
        // GIF89a gives the sort flag and the aspect byte a meaning; every
        // other signature keeps both reserved.
        HeaderCase{"gif89aSortFlag", GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + tail, 0},
        HeaderCase{"gif89aAspect31", GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1), 0, 0x31) + ColourTable(1) + tail,
                   0},
        HeaderCase{"gif89aAspectFF", GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1), 0, 0xFF) + ColourTable(1) + tail,
                   0},
        HeaderCase{"gif89aBoth", GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1, true), 0, 0x31) + ColourTable(1) + tail,
                   0},
        HeaderCase{"gif87aSortFlag", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + tail, -1},
        HeaderCase{"gif87aAspect31", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1), 0, 0x31) + ColourTable(1) + tail,
                   -1},
        HeaderCase{"gif87aAspectFF", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1), 0, 0xFF) + ColourTable(1) + tail,
                   -1},
        HeaderCase{"otherVersionSortFlag", GifHeader("GIF8zz", 4, 2, ScreenFlags(false, 1, true)) + tail, -1},
        HeaderCase{"otherVersionAspect", GifHeader("GIF8zz", 4, 2, 0, 0, 0x31) + tail, -1},
        HeaderCase{"upperCaseAAspect", GifHeader("GIF89A", 4, 2, 0, 0, 0x31) + tail, -1}, HeaderCase{"empty", "", -1},
        HeaderCase{"signatureOnly", "GIF8", -1},
        HeaderCase{"twelveBytes", GifHeader("GIF89a", 4, 2, 0).substr(0, 12), -1}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST_F(WalkerTest, MissingFileIsMinusThreeAndCreatesNothing) {
  GifFacts facts;
  ResetProgramState();
  EXPECT_EQ(WalkGif("NONE.GIF", "", facts), -3);
  EXPECT_FALSE(PathExists(dir_ / "NONE.GIF"));
}

TEST_F(WalkerTest, ShortHeaderKeepsSignatureButNoResolution) {
  WalkOutcome walk = Walk("GIF87a\x10");
  EXPECT_EQ(walk.result, -1);
  EXPECT_EQ(walk.facts.signatureText, "GIF87a");
  EXPECT_EQ(walk.facts.resolutionText, "");
}

struct ResolutionCase {
  uint16_t width, height;
  int sizeBits;
  const char* text;
};

class ResolutionTest : public WalkerTest, public testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionTest, ShowsScreenSizeAndColours) {
  const ResolutionCase& c = GetParam();
  // The colour count comes from the size bits whether or not a table follows.
  WalkOutcome walk = Walk(GifHeader("GIF87a", c.width, c.height, ScreenFlags(false, c.sizeBits)) + tail);
  EXPECT_EQ(walk.result, 0);
  EXPECT_EQ(walk.facts.resolutionText, c.text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResolutionTest,
                         testing::Values(ResolutionCase{640, 480, 7, "640x480x256"},
                                         ResolutionCase{320, 200, 3, "320x200x16"}, ResolutionCase{1, 1, 0, "1x1x2"},
                                         ResolutionCase{9999, 9999, 6, "9999x9999x128"},
                                         ResolutionCase{10000, 480, 7, "%10000x480x256"},
                                         ResolutionCase{32768, 65535, 7, "%32768x%65535x256"},
                                         ResolutionCase{40000, 12, 1, "%40000x12x4"}));

// --- Block loop and damaged streams ------------------------------------------

// The sentence's rows on the screen, each ended.
std::string SentenceScreen(const std::string& sentence) {
  std::string screen;
  for (const std::string& row : SentenceRows(sentence)) screen += row + "\n";
  return screen;
}

struct StreamCase {
  const char* name;
  std::string bytes;
  int result;
  int64_t imageSize;     // checked when result is 0
  std::string screen;    // the walker's fixed message
  std::string sentence;  // the words before it, on rows of their own
};

class StreamTest : public WalkerTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, WalksToTheTrailerOrReportsWhereItBroke) {
  const StreamCase& c = GetParam();
  WalkOutcome walk = Walk(c.bytes);
  EXPECT_EQ(walk.result, c.result);
  EXPECT_EQ(RefusalSentence(walk.facts.refusal), c.sentence);
  EXPECT_EQ(walk.screen, SentenceScreen(c.sentence) + c.screen);
  if (c.result == 0) {
    EXPECT_EQ(walk.facts.imageSize, c.imageSize);
  }
  // The CRC summed on the way covers the stream as far as the file holds it
  // (nothing where the walk met a block it does not know).
  size_t covered = std::min(static_cast<size_t>(walk.facts.imageSize), c.bytes.size());
  EXPECT_EQ(CrcText(walk.facts.streamCrc), ReferenceCrcText(c.bytes.substr(0, covered)));
}

const std::string image = TinyImage(4, 2);
const std::string comment = CommentBlock({"hello", "world"});
const int64_t imageStart = static_cast<int64_t>(plainHeader.size());  // 25
const int64_t afterImage = imageStart + static_cast<int64_t>(image.size());
const std::string localImage = TinyImage(3, 3, 3, 2);  // an 8-colour local table
const std::string allExtensions = GraphicControlBlock(10) + LoopingBlock() + PlainTextBlock({"Hi"}) + comment;

std::string At(int64_t n) { return std::to_string(n); }

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamTest,
    testing::Values(
        StreamCase{"imageOnly", plainHeader + image + GifTrailer(), 0, afterImage + 1, "", ""},
        StreamCase{"localColourTable", plainHeader + localImage + GifTrailer(), 0,
                   imageStart + static_cast<int64_t>(localImage.size()) + 1, "", ""},
        StreamCase{"everyExtension", plainHeader + allExtensions + image + GifTrailer(), 0,
                   imageStart + static_cast<int64_t>(allExtensions.size() + image.size()) + 1, "", ""},
        StreamCase{"headerOnly", GifHeader("GIF89a", 4, 2, 0), -2, 0, "Invalid Block Type-1 at 13\n",
                   "The file ends at byte 13, inside the trailer: the upload was cut short."},
        StreamCase{"trailerOnly", plainHeader + GifTrailer(), 0, imageStart + 1, "", ""},
        StreamCase{"bytesAfterTrailer", plainHeader + image + GifTrailer() + GifTrailer() + "junk", 0, afterImage + 1,
                   "", ""},
        StreamCase{"noTrailer", plainHeader + image, -2, 0, "Invalid Block Type-1 at " + At(afterImage) + "\n",
                   "The file ends at byte " + At(afterImage) + ", inside the trailer: the upload was cut short."},
        StreamCase{"badIntroducer", plainHeader + image + std::string(1, '\0') + GifTrailer(), -2, 0,
                   "Invalid Block Type 0 at " + At(afterImage) + "\n",
                   "Byte " + At(afterImage) +
                       " holds 0x00 where a block must start, after image 1's data: "
                       "the file is damaged there."},
        StreamCase{"highIntroducer", plainHeader + "\xC8" + GifTrailer(), -2, 0,
                   "Invalid Block Type 200 at " + At(imageStart) + "\n",
                   "Byte 25 holds 0xC8 where a block must start, after the screen's colour table: the "
                   "file is damaged there."},
        StreamCase{"globalTableCut", plainHeader.substr(0, 20), -2, 0, "Invalid Block Type-1 at 25\n",
                   "The file ends at byte 20, inside the screen's colour table: the upload was cut short."},
        StreamCase{"extensionLabelMissing", plainHeader + "!", -2, 0, "Block Error =  1\n",
                   "The file ends at byte 26, inside an extension block: the upload was cut short."},
        StreamCase{"extensionSizeMissing", plainHeader + "!\xFE", -2, 0, "Block Error =  2\n",
                   "The file ends at byte 27, inside a comment: the upload was cut short."},
        StreamCase{"extensionDataCut", plainHeader + comment.substr(0, 5), -2, 0, "Block Error =  2\n",
                   "The file ends at byte 30, inside a comment: the upload was cut short."},
        StreamCase{"extensionTerminatorMissing", plainHeader + comment.substr(0, comment.size() - 1), -2, 0,
                   "Block Error =  2\n",
                   "The file ends at byte " + At(imageStart + comment.size() - 1) +
                       ", inside a comment: the upload was cut short."},
        StreamCase{"imageDescriptorCut", plainHeader + image.substr(0, 6), -2, 0, "Block Error =  3\n",
                   "The file ends at byte 31, inside image 1's descriptor: the upload was cut short."},
        StreamCase{"localTableCut", plainHeader + localImage.substr(0, 15), -2, 0, "Block Error =  3\n",
                   "The file ends at byte 40, inside image 1's colour table: the upload was cut short."},
        StreamCase{"imageDataCut", plainHeader + image.substr(0, 13), -2, 0, "Block Error =  3\n",
                   "The file ends at byte 38, inside image 1's data: the upload was cut short."},
        StreamCase{
            "imageTerminatorMissing", plainHeader + image.substr(0, image.size() - 1), -2, 0, "Block Error =  3\n",
            "The file ends at byte " + At(afterImage - 1) + ", inside image 1's data: the upload was cut short."}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(WalkerTest, ImageSizeOnABlockErrorIsWherePositionStopped) {
  // The size byte promises 200 bytes that are not there: the walk goes on
  // from the promised end, past the end of the file.
  std::string bytes = plainHeader + ImageDescriptor(0, 0, 4, 2, 0) + "\x02" + "\xC8" + "abc";
  WalkOutcome walk = Walk(bytes);
  EXPECT_EQ(walk.result, -2);
  EXPECT_EQ(walk.facts.imageSize, imageStart + 11 + 201 + 1);
}

// --- GIFLITE mark ---------------------------------------------------------

struct LiteCase {
  const char* name;
  std::string blocks;
  bool lite;
};

class LiteTest : public WalkerTest, public testing::WithParamInterface<LiteCase> {};

TEST_P(LiteTest, FindsTheMarkInOneSubBlock) {
  WalkOutcome walk = Walk(plainHeader + GetParam().blocks + image + GifTrailer());
  EXPECT_EQ(walk.result, 0);
  EXPECT_EQ(walk.facts.liteFlag, GetParam().lite);
}

INSTANTIATE_TEST_SUITE_P(Marks, LiteTest,
                         testing::Values(LiteCase{"inComment", CommentBlock({"made by GIFLITE 2.0"}), true},
                                         LiteCase{"inApplication", ApplicationBlock("GIFLITE 1.0", {"x"}), true},
                                         LiteCase{"inGraphicControl", ExtensionBlock(labelGraphicControl, {"GIFLITE"}),
                                                  true},
                                         LiteCase{"inPlainText", PlainTextBlock({"xGIFLITEx"}), true},
                                         LiteCase{"inLaterSubBlock", CommentBlock({"first", "then GIFLITE"}), true},
                                         LiteCase{"splitAcrossSubBlocks", CommentBlock({"GIF", "LITE"}), false},
                                         LiteCase{"lowerCase", CommentBlock({"giflite"}), false},
                                         LiteCase{"inImageData", ImageBlock(4, 2, 0, "", 2, {"GIFLITE"}), false},
                                         LiteCase{"none", CommentBlock({"GIFLIT"}), false}),
                         [](const testing::TestParamInfo<LiteCase>& info) { return info.param.name; });

// --- Brand blocks ---------------------------------------------------------

TEST_F(WalkerTest, BrandBlockGivesOffsetAndStoredCrc) {
  BrandFields fields;
  fields.crcText = "89ABCDEF";
  fields.descriptionLines = {"A SUNSET", ""};
  std::string bytes = plainHeader + image + BrandBlock(fields) + GifTrailer();
  WalkOutcome walk = Walk(bytes);
  ASSERT_EQ(walk.result, 0);
  // The tag's data starts after 0x21 0xFE and its size byte.
  EXPECT_EQ(walk.facts.brandRecord, PackLong(static_cast<uint32_t>(afterImage + 3)));
  EXPECT_EQ(walk.facts.storedCrcText, "89ABCDEF");
  EXPECT_EQ(walk.facts.imageSize, static_cast<int64_t>(bytes.size()));
}

TEST_F(WalkerTest, LaterBrandReplacesEarlierOne) {
  BrandFields first;
  first.crcText = "11111111";
  BrandFields second;
  second.crcText = "22222222";
  std::string firstPart = plainHeader + image + BrandBlock(first);
  WalkOutcome walk = Walk(firstPart + BrandBlock(second) + GifTrailer());
  ASSERT_EQ(walk.result, 0);
  EXPECT_EQ(walk.facts.brandRecord, PackLong(static_cast<uint32_t>(firstPart.size() + 3)));
  EXPECT_EQ(walk.facts.storedCrcText, "22222222");
}

struct BrandCase {
  const char* name;
  std::string blocks;
  std::string record;  // offsets are relative: the first data byte lies at 25 + 3
  std::string storedCrc;
};

class BrandTest : public WalkerTest, public testing::WithParamInterface<BrandCase> {};

TEST_P(BrandTest, RecognisesBrandSubBlocks) {
  WalkOutcome walk = Walk(plainHeader + GetParam().blocks + GifTrailer());
  ASSERT_EQ(walk.result, 0);
  EXPECT_EQ(walk.facts.brandRecord, GetParam().record);
  EXPECT_EQ(walk.facts.storedCrcText, GetParam().storedCrc);
}

const std::string at28 = PackLong(28);

INSTANTIATE_TEST_SUITE_P(
    Brands, BrandTest,
    testing::Values(
        BrandCase{"textAfterTag", CommentBlock({"VX11 old style", "0000FFFF extra"}), at28 + " old style", "0000FFFF"},
        BrandCase{"tagWithoutCrc", CommentBlock({"VX12"}), at28, ""},
        BrandCase{"shortCrc", CommentBlock({"VX12", "ABC"}), at28, "ABC"},
        BrandCase{"twoLetters", CommentBlock({"VX", "12345678"}), at28, "12345678"},
        BrandCase{"brandInSecondSubBlock", CommentBlock({"note", "VX12", "ABCDEF01"}), PackLong(33), "ABCDEF01"},
        BrandCase{"notAComment", ApplicationBlock("VX12ABCDEFGH", {"12345678"}), "", ""},
        BrandCase{"lowerCaseTag", CommentBlock({"vx12", "12345678"}), "", ""},
        BrandCase{"crcNotCarriedToNextBlock", CommentBlock({"VX12"}) + CommentBlock({"12345678"}), at28, ""}),
    [](const testing::TestParamInfo<BrandCase>& info) { return info.param.name; });

TEST_F(WalkerTest, BrandFactsAreNeverClearedByAWalk) {
  GifFacts facts;
  facts.liteFlag = true;
  facts.brandRecord = "keep";
  facts.storedCrcText = "KEEPKEEP";
  WriteFileBytes(dir_ / "PIC.GIF", plainHeader + image + GifTrailer());
  ResetProgramState();
  ASSERT_EQ(WalkGif("PIC.GIF", "", facts), 0);
  EXPECT_TRUE(facts.liteFlag);
  EXPECT_EQ(facts.brandRecord, "keep");
  EXPECT_EQ(facts.storedCrcText, "KEEPKEEP");
}

// --- Extraction (/X) --------------------------------------------------------

TEST_F(WalkerTest, ExtractionAppendsEverySubBlockInFileOrder) {
  std::string bytes = plainHeader + GraphicControlBlock(0x0201, 0x04, 0x03) + CommentBlock({"one", "two"}) + image +
                      ApplicationBlock("NETSCAPE2.0", {std::string("\x01\x00\x00", 3)}) + GifTrailer();
  std::string expected = std::string("\x04\x01\x02\x03", 4) + "onetwo" + "NETSCAPE2.0" + std::string("\x01\x00\x00", 3);
  ASSERT_EQ(Walk(bytes, "OUT.TXT").result, 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "OUT.TXT"), expected);
  ASSERT_EQ(Walk(bytes, "OUT.TXT").result, 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "OUT.TXT"), expected + expected) << "a second run appends again";
}

TEST_F(WalkerTest, ExtractionWithoutExtensionsCreatesNoFile) {
  ASSERT_EQ(Walk(plainHeader + image + GifTrailer(), "OUT.TXT").result, 0);
  EXPECT_FALSE(PathExists(dir_ / "OUT.TXT"));
}

TEST_F(WalkerTest, ExtractionKeepsDataCutShortByTheEnd) {
  std::string bytes = plainHeader + "!\xFE" + "\x0A" + "short";
  WalkOutcome walk = Walk(bytes, "OUT.TXT");
  EXPECT_EQ(walk.result, -2);
  EXPECT_EQ(ReadFileBytes(dir_ / "OUT.TXT"), "short");
}

TEST_F(WalkerTest, WalkLeavesThePictureUnchanged) {
  std::string bytes = plainHeader + comment + image + GifTrailer() + "after";
  Walk(bytes, "OUT.TXT");
  EXPECT_EQ(ReadFileBytes(dir_ / "PIC.GIF"), bytes);
}

// --- Large files ------------------------------------------------------------

TEST_F(WalkerTest, SubBlocksAcrossMegabyteBoundariesAreReadWhole) {
  // Comment padding up to 100 bytes before the first megabyte, then a
  // sub-block of 200 bytes whose GIFLITE mark straddles the 1,048,576 mark,
  // then a brand block and two megabytes of image data.
  const int64_t mark = 1024 * 1024;
  std::string bytes = plainHeader + "\x21\xFE";
  std::string extension;  // every extension sub-block's data, in order
  auto add = [&](const std::string& data) {
    bytes += SubBlock(data);
    extension += data;
  };
  while (static_cast<int64_t>(bytes.size()) + 256 <= mark - 100) add(std::string(255, 'p'));
  int64_t fill = mark - 100 - static_cast<int64_t>(bytes.size()) - 1;
  if (fill > 0) add(std::string(static_cast<size_t>(fill), 'q'));
  ASSERT_EQ(static_cast<int64_t>(bytes.size()), mark - 100);
  std::string straddling = std::string(96, 's') + "GIFLITE" + std::string(97, 's');
  add(straddling);
  bytes += std::string(1, '\0') + "\x21\xFE";
  uint32_t brandData = static_cast<uint32_t>(bytes.size() + 1);
  add("VX12");
  add("CAFEF00D");
  bytes += std::string(1, '\0');
  std::vector<std::string> pieces(2 * mark / 255, std::string(255, 'd'));
  bytes += ImageBlock(4, 2, 0, "", 2, pieces) + GifTrailer();

  WalkOutcome walk = Walk(bytes, "OUT.TXT");
  ASSERT_EQ(walk.result, 0) << walk.screen;
  EXPECT_EQ(walk.facts.imageSize, static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(walk.facts.liteFlag);
  EXPECT_EQ(walk.facts.brandRecord, PackLong(brandData));
  EXPECT_EQ(walk.facts.storedCrcText, "CAFEF00D");
  EXPECT_TRUE(ReadFileBytes(dir_ / "OUT.TXT") == extension) << "the /X file differs";
}

// --- Blocks across the edges of the walk's reads ------------------------------

// The walk reads the file in pieces of this size and walks the blocks inside
// a piece without checking each byte; blocks that cross from one piece to the
// next go the careful way.
constexpr size_t readPiece = 256 * 1024;

// An animation of tiny frames, each a graphic control extension and a 1 x 1
// image (23 bytes), placed so that the edge of the first piece falls on
// every byte of a frame in turn; a GIFLITE mark in the last frame's
// extension. With and without /X, which copies every frame's four bytes.
TEST_F(WalkerTest, TinyFramesAcrossTheEdgeOfARead) {
  const std::string tinyImage = ImageBlock(1, 1, 0, "", 2, {"D"});
  const size_t frameLength = GraphicControlBlock().size() + tinyImage.size();
  ASSERT_EQ(frameLength, 23u);
  const size_t frames = readPiece / frameLength + 40;
  for (size_t shift = 0; shift < frameLength; ++shift) {
    std::string bytes = plainHeader + CommentBlock({std::string(shift + 1, 'c')});
    std::string controls;  // every graphic control's data, as /X copies it
    for (size_t i = 0; i < frames; ++i) {
      std::string control = GraphicControlBlock(static_cast<uint16_t>(i), 4, static_cast<uint8_t>(i >> 16));
      controls += control.substr(3, 4);
      bytes += control + tinyImage;
    }
    bytes += ApplicationBlock("GIFLITE 1.0", {"x"}) + GifTrailer() + "after";
    const std::string extracted = std::string(shift + 1, 'c') + controls + "GIFLITE 1.0x";
    for (const Text& extract : {Text(""), Text("OUT.TXT")}) {
      std::remove((dir_ / "OUT.TXT").c_str());
      WalkOutcome walk = Walk(bytes, extract);
      ASSERT_EQ(walk.result, 0) << "shift " << shift << ": " << walk.screen;
      EXPECT_EQ(walk.facts.imageSize, static_cast<int64_t>(bytes.size() - 5)) << "shift " << shift;
      EXPECT_TRUE(walk.facts.liteFlag) << "shift " << shift;
      EXPECT_EQ(CrcText(walk.facts.streamCrc), ReferenceCrcText(bytes.substr(0, bytes.size() - 5)))
          << "shift " << shift;
      if (!extract.empty()) {
        EXPECT_TRUE(ReadFileBytes(dir_ / "OUT.TXT") == extracted) << "shift " << shift;
      }
    }
  }
}

// Image data in runs of sub-blocks of one size and in sizes that change at
// every sub-block, over several pieces: the walk must find each size byte
// where the one before it says, whatever the sizes did before.
TEST_F(WalkerTest, SubBlocksOfEverySizeAcrossTheEdgesOfReads) {
  std::vector<std::string> pieces;
  size_t dataLength = 0;
  for (unsigned round = 0; dataLength < 3 * readPiece; ++round) {
    auto add = [&](unsigned size, unsigned count) {
      for (unsigned i = 0; i < count; ++i) {
        pieces.push_back(std::string(size, static_cast<char>(size == 1 ? round & 0xFF : 0)));
        dataLength += size + 1;
      }
    };
    add(1, 3000 + round);  // the size bytes and the data alike: 1, 1, 1, ...
    add(255, 50);
    for (unsigned size = 1; size <= 255; size += 37) add(size, 1);
    add(2, 1);
    add(254, 7);
    add(255, 1);
  }
  for (size_t shift : {size_t(0), size_t(1), size_t(2), size_t(200)}) {
    std::string bytes = plainHeader + CommentBlock({std::string(shift + 1, 'c')}) + ImageBlock(4, 2, 0, "", 2, pieces) +
                        image + GifTrailer();
    WalkOutcome walk = Walk(bytes);
    ASSERT_EQ(walk.result, 0) << "shift " << shift << ": " << walk.screen;
    EXPECT_EQ(walk.facts.imageSize, static_cast<int64_t>(bytes.size())) << "shift " << shift;
    EXPECT_EQ(CrcText(walk.facts.streamCrc), ReferenceCrcText(bytes)) << "shift " << shift;
  }
}

// --- File size text -------------------------------------------------------

TEST_F(WalkerTest, FileSizeTextRightAlignsAndNeverCuts) {
  struct {
    size_t size;
    const char* text;
  } cases[] = {{0, "     0"}, {1000, "  1000"}, {999999, "999999"}, {1000000, "1000000"}, {12345678, "12345678"}};
  for (const auto& c : cases) {
    WriteFileBytes(dir_ / "SIZE.GIF", std::string(c.size, 'x'));
    EXPECT_EQ(FileSizeText("SIZE.GIF"), c.text) << c.size;
    EXPECT_EQ(FileSizeBytes("SIZE.GIF"), static_cast<int64_t>(c.size));
  }
  EXPECT_EQ(FileSizeText("NONE.GIF"), "");
  EXPECT_EQ(FileSizeBytes("NONE.GIF"), -1);
}

}  // namespace
