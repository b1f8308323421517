// The words for a refused picture, over damaged pictures made by the GIF
// builder: each cut point of a small animation (held against the layout of
// the pieces it was built from), a byte where no block can start, files of
// other kinds, GIF87a's reserved bits, and /V's findings. Every byte named
// lies within the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_walker.h"
#include "harness.h"
#include "program.h"
#include "refusal_words.h"

namespace {

class RefusalTest : public testing::Test {
 protected:
  RefusalTest() : cwd_(dir_.path()) {}

  // The walk (with /V when `verify`) of a file holding `bytes`: its facts,
  // with /V's findings in place of the walk's when the walk accepted it.
  RefusalFacts Refusal(const std::string& bytes, bool verify = false, int16_t* result = nullptr) {
    WriteFileBytes(dir_ / "PIC.GIF", bytes);
    ResetProgramState();
    GifFacts facts;
    PictureDataCheck check;
    int16_t walked = verify ? WalkAndVerifyGif("PIC.GIF", "", facts, check, 1) : WalkGif("PIC.GIF", "", facts);
    if (result != nullptr) *result = walked;
    RefusalFacts refusal = walked == walkDone ? check.refusal : facts.refusal;
    EXPECT_LE(refusal.byte, static_cast<int64_t>(bytes.size())) << "a byte past the end of the file";
    EXPECT_GE(refusal.byte, 0);
    return refusal;
  }

  ScratchDir dir_;
  WorkingDir cwd_;
};

// --- Cut short ------------------------------------------------------------

// A small animation and where each of its parts lies.
struct Piece {
  std::string bytes;
  std::string part;  // the words for the part
  bool block;        // it starts with an introducer (0x21 or 0x2C)
  bool image;        // an image: descriptor, colour table (tableBytes), data
  size_t tableBytes;
};

std::vector<Piece> Animation() {
  return {
      {GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)), "the header", false, false, 0},
      {ColourTable(1), "the screen's colour table", false, false, 0},
      {LoopingBlock(), "an application block", true, false, 0},
      {GraphicControlBlock(10), "a graphic control block", true, false, 0},
      {TinyImage(4, 2, 3, 2), "image 1", true, true, 24},
      {CommentBlock({"hello", "world"}), "a comment", true, false, 0},
      {PlainTextBlock({"Hi"}), "a plain-text block", true, false, 0},
      {ExtensionBlock(0x77, {"odd"}), "an extension block of label 0x77", true, false, 0},
      {TinyImage(4, 2), "image 2", true, true, 0},
      {GifTrailer(), "the trailer", false, false, 0},
  };
}

// The part that a file cut to `length` bytes ends inside, from the pieces:
// a cut where a block would start leaves the walk where the next block or
// the trailer belongs; a cut after an extension's introducer leaves its
// label unknown.
std::string PartCutAt(const std::vector<Piece>& pieces, size_t length) {
  size_t start = 0;
  for (const Piece& piece : pieces) {
    size_t end = start + piece.bytes.size();
    if (length < end) {
      size_t into = length - start;
      if (piece.block && into == 0) return "the trailer";
      if (!piece.image) return piece.block && into == 1 ? "an extension block" : piece.part;
      if (into < 10) return piece.part + "'s descriptor";
      if (into < 10 + piece.tableBytes) return piece.part + "'s colour table";
      return piece.part + "'s data";
    }
    start = end;
  }
  return "";
}

TEST_F(RefusalTest, EveryCutOfAnAnimationSaysWhereTheFileEnds) {
  const std::vector<Piece> pieces = Animation();
  std::string whole;
  for (const Piece& piece : pieces) whole += piece.bytes;
  std::vector<std::string> partsMet;
  for (bool verify : {false, true}) {
    for (size_t length = 0; length < whole.size(); ++length) {
      RefusalFacts refusal = Refusal(whole.substr(0, length), verify);
      std::string part = PartCutAt(pieces, length);
      EXPECT_EQ(RefusalSentence(refusal),
                "The file ends at byte " + std::to_string(length) + ", inside " + part + ": the upload was cut short.")
          << "cut to " << length << " bytes" << (verify ? " with /V" : "");
      if (!verify && (partsMet.empty() || partsMet.back() != part)) partsMet.push_back(part);
    }
  }
  // Every part of the animation was a place to cut.
  for (const char* part : {"the header", "the screen's colour table", "an application block", "a graphic control block",
                           "image 1's descriptor", "image 1's colour table", "image 1's data", "a comment",
                           "a plain-text block", "an extension block of label 0x77", "image 2's data", "the trailer"}) {
    EXPECT_NE(std::find(partsMet.begin(), partsMet.end(), part), partsMet.end()) << part;
  }
}

// --- Damaged and not a GIF --------------------------------------------------

const std::string screen = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);  // 25 bytes
const std::string image = TinyImage(4, 2);

struct WordsCase {
  const char* name;
  std::string bytes;
  std::string sentence;
};

class WordsTest : public RefusalTest, public testing::WithParamInterface<WordsCase> {};

TEST_P(WordsTest, SaysWhatIsWrong) {
  int16_t result = 0;
  EXPECT_EQ(RefusalSentence(Refusal(GetParam().bytes, false, &result)), GetParam().sentence);
  EXPECT_NE(result, walkDone);
}

std::string After(size_t n) { return std::to_string(n); }

INSTANTIATE_TEST_SUITE_P(
    Pictures, WordsTest,
    testing::Values(
        // A byte where no block can start, after each kind of part.
        WordsCase{"afterTheHeader", GifHeader("GIF89a", 4, 2, 0) + "\x01" + image + GifTrailer(),
                  "Byte 13 holds 0x01 where a block must start, after the header: the file is damaged there."},
        WordsCase{"afterTheScreenTable", screen + std::string(1, '\0') + GifTrailer(),
                  "Byte 25 holds 0x00 where a block must start, after the screen's colour table: the file is damaged "
                  "there."},
        WordsCase{"afterAnImage", screen + image + image + "\xFF" + GifTrailer(),
                  "Byte " + After(25 + 2 * image.size()) +
                      " holds 0xFF where a block must start, after image 2's data: the file is damaged there."},
        WordsCase{"afterAComment", screen + CommentBlock({"x"}) + "A" + GifTrailer(),
                  "Byte 30 holds 0x41 where a block must start, after a comment: the file is damaged there."},
        WordsCase{"afterALabel", screen + ExtensionBlock(0x42, {"x"}) + "\x80",
                  "Byte 30 holds 0x80 where a block must start, after an extension block of label 0x42: the file is "
                  "damaged there."},
        // A colour table that the file is too short for.
        WordsCase{"screenTableCut", GifHeader("GIF89a", 4, 2, ScreenFlags(true, 7)) + ColourTable(1),
                  "The file ends at byte 25, inside the screen's colour table: the upload was cut short."},
        // Other kinds of files under a .gif name.
        WordsCase{"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "The file is a PNG file, not a GIF."},
        WordsCase{"jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), "The file is a JPEG file, not a GIF."},
        WordsCase{"bmp", std::string("BM\x36\x00\x0C\x00\0\0\0\0\x36\0\0\0", 14), "The file is a BMP file, not a GIF."},
        WordsCase{"pcx", std::string("\x0A\x05\x01\x08\0\0\0\0", 8), "The file is a PCX file, not a GIF."},
        WordsCase{"zip", std::string("PK\x03\x04\x14\0\0\0", 8), "The file is a ZIP file, not a GIF."},
        WordsCase{"arj", std::string("\x60\xEA\x29\x00\x1E\x07", 6), "The file is an ARJ file, not a GIF."},
        WordsCase{"lha", std::string("\x24\x5B-lh5-\x10\0\0\0", 12), "The file is an LHA file, not a GIF."},
        WordsCase{"rar", std::string("Rar!\x1A\x07\x00\xCF", 8), "The file is a RAR file, not a GIF."},
        WordsCase{"text", "This is not a picture.\r\n\tJust words.\n", "The file is text, not a GIF."},
        WordsCase{"textThatLooksLikeBmpAtFirst", "BMX notes", "The file is text, not a GIF."},
        WordsCase{"binary", std::string("\x01\x02\x03\x04GIF89a", 10),
                  "The file does not start with GIF87a or GIF89a: it is not a GIF."},
        WordsCase{"lowerCaseSignature", "gif89a" + GifHeader("GIF89a", 4, 2, 0).substr(6) + std::string(1, '\x80'),
                  "The file does not start with GIF87a or GIF89a: it is not a GIF."},
        WordsCase{"empty", "", "The file ends at byte 0, inside the header: the upload was cut short."},
        WordsCase{"signatureCut", "GIF8", "The file ends at byte 4, inside the header: the upload was cut short."},
        // GIF87a keeps the sort flag and the aspect byte reserved.
        WordsCase{"gif87aSortFlag", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + image,
                  "Byte 10 of a GIF87a header is reserved and must be 0; it is 0x08 here."},
        WordsCase{"gif87aAspect", GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1), 0, 0x31) + ColourTable(1) + image,
                  "Byte 12 of a GIF87a header is reserved and must be 0; it is 0x31 here."}),
    [](const testing::TestParamInfo<WordsCase>& info) { return info.param.name; });

// A picture whose walk is whole goes on with a sentence of none.
TEST_F(RefusalTest, AWholePictureHasNoWords) {
  EXPECT_EQ(RefusalSentence(Refusal(SimpleGif())), "");
  EXPECT_EQ(RefusalSentence(Refusal(SimpleGif(), true)), "");
  EXPECT_EQ(RefusalSentence(RefusalFacts()), "");
}

// --- /V ---------------------------------------------------------------------

// The LZW data of 8 pixels of a 4 x 2 image at code size 2, short by `cut` bytes.
std::string ShortData(size_t cut) {
  std::string data = LzwData(std::vector<uint8_t>(8, 1), 2);
  return data.substr(0, data.size() - cut);
}

TEST_F(RefusalTest, VerifyingSaysWhyAnImageCannotBeShown) {
  const std::string good = TinyImage(4, 2);
  // Code 7 right after the clear code: no string to extend yet.
  const std::string badCode = ImageWithData(4, 2, 2, std::string(1, '\x3C'));
  struct Case {
    const char* name;
    std::string bytes;
    std::string sentence;
  };
  // 8 of 32 pixels: the data runs out (its last byte, with the end code, gone) ...
  const std::string shortImage = ImageWithData(4, 8, 2, ShortData(1));
  // ... or the end code comes early.
  const std::string endsEarly = ImageWithData(4, 8, 2, ShortData(0));
  const Case cases[] = {
      {"endsWithTheFile", screen + good + shortImage + GifTrailer(),
       "The data of image 2 ends with the file at byte " + After(screen.size() + good.size() + shortImage.size() - 1) +
           ": the upload was cut short."},
      {"endsBeforeAnother", screen + shortImage + good + GifTrailer(),
       "The data of image 1 ends before the image is whole: the file is damaged."},
      {"endCodeEarly", screen + good + endsEarly + GifTrailer(),
       "The data of image 2 ends before the image is whole: the file is damaged."},
      {"invalidCode", screen + good + badCode + GifTrailer(),
       "The data of image 2 is damaged at byte " + After(screen.size() + good.size() + 12) + "."},
      {"codeSize12", screen + ImageWithData(4, 2, 12, "\x01") + GifTrailer(),
       "Image 1 gives LZW code size 12, which no GIF encoder writes: the file is damaged."},
      {"noImage", screen + CommentBlock({"only words"}) + GifTrailer(),
       "The file holds no image with pixels: there is nothing to show."},
      {"otherSignature", GifHeader("GIF8zz", 4, 2, 0) + good + GifTrailer(),
       "The file's signature is GIF8zz; a GIF's is GIF87a or GIF89a."},
  };
  for (const Case& c : cases) {
    int16_t result = walkDone;
    EXPECT_EQ(RefusalSentence(Refusal(c.bytes, true, &result)), c.sentence) << c.name;
    // Without /V the same pictures walk whole.
    EXPECT_EQ(RefusalSentence(Refusal(c.bytes)), "") << c.name;
  }
  // An unknown signature gets GIF87a's reserved bits without /V; /V names
  // the signature, the header being no GIF87a header.
  const std::string aspect = GifHeader("GIF89b", 4, 2, 0, 0, 0x31) + good + GifTrailer();
  EXPECT_EQ(RefusalSentence(Refusal(aspect, true)), "The file's signature is GIF89b; a GIF's is GIF87a or GIF89a.");
  EXPECT_EQ(RefusalSentence(Refusal(aspect)), "Byte 12 of a GIF87a header is reserved and must be 0; it is 0x31 here.");
}

}  // namespace
