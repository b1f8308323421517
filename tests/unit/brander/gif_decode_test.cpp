// The picture decoder: its palette indexes held against the plain full
// decoder of tests/support and against Pillow on the bundled samples; the
// composition on the logical screen (position, tables, interlace,
// transparency, disposal) and the area averaging, each shown on a small
// picture made by the builder and a grid whose cells can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "gif_builder.h"
#include "gif_decode.h"
#include "gif_full_decoder.h"
#include "harness.h"
#include "lzw_count.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;

// Checks the GIF decoder at three levels: the composed colour grid, the palette indexes of each
// image, and the raw LZW codes. Small pictures are put together from byte-building helpers,
// written to a scratch folder and opened as a view, which is then stepped image by image and read
// cell by cell. The bundled samples are decoded again by the full decoder and, where it is
// installed, by Pillow, and the indexes must agree. A last test feeds the same code data to the
// pixel counter and the decoder. The sample tests are skipped when there are no samples.
const Rgb black{0, 0, 0};
// Channels of 200 halve to an exact 100, so averaged cells can be compared without rounding.
const Rgb red{200, 0, 0};
const Rgb green{0, 200, 0};
const Rgb blue{0, 0, 200};
const Rgb white{255, 255, 255};

// Gives three bytes per colour in the order red, green, blue, as a GIF colour table stores them.
std::string Table(const std::vector<Rgb>& colours) {
  std::string bytes;
  for (const Rgb& colour : colours) {
    bytes.push_back(static_cast<char>(colour.red));
    bytes.push_back(static_cast<char>(colour.green));
    bytes.push_back(static_cast<char>(colour.blue));
  }
  return bytes;
}

// Four colours: the global table of most cases (its size bits are 1).
const std::vector<Rgb> fourColours{red, green, blue, white};

// An image at left, top with the indexes given row by row; a local table
// when `local` is not empty (4 colours).
std::string Image(int left, int top, int width, int height, const std::vector<uint8_t>& indexes,
                  const std::vector<Rgb>& local = {}, bool interlaced = false) {
  // Size bits of 1 mean 2^(1+1) = 4 colours, so a local table must hold exactly four; with fewer,
  // the bytes after it would be read as colours.
  uint8_t flags = ImageFlags(!local.empty(), 1, interlaced);
  // The order is fixed by the format: descriptor, local table, code size byte, data sub-blocks.
  // The code size byte 2 must match the 2 given to LzwData, and it limits the indexes to 0 to 3.
  return ImageDescriptor(static_cast<uint16_t>(left), static_cast<uint16_t>(top), static_cast<uint16_t>(width),
                         static_cast<uint16_t>(height), flags) +
         (local.empty() ? std::string() : Table(local)) + std::string(1, '\x02') + DataSubBlocks(LzwData(indexes, 2));
}

// With global false both the table flag and the table are left out, so the background index has no
// colour to point to.
std::string Header(int width, int height, bool global = true, int background = 0) {
  return GifHeader("GIF89a", static_cast<uint16_t>(width), static_cast<uint16_t>(height), ScreenFlags(global, 1),
                   static_cast<uint8_t>(background)) +
         (global ? Table(fourColours) : std::string());
}

// Graphic control: disposal method and transparency.
std::string Control(int disposal, int transparentIndex = -1) {
  // The disposal method sits above bit 1 and the transparency flag is bit 0: Control(0, 1) gives
  // 1, Control(2) gives 8 and Control(3) gives 12.
  uint8_t flags = static_cast<uint8_t>(disposal << 2 | (transparentIndex >= 0 ? 1 : 0));
  // Without transparency the index -1 becomes 0, which has no effect as the flag is clear.
  return GraphicControlBlock(0, flags, static_cast<uint8_t>(std::max(transparentIndex, 0)));
}

class DecodeTest : public testing::Test {
 protected:
  // dir_ is declared before cwd_, so the folder exists before it is entered and is left before it
  // is removed.
  DecodeTest() : cwd_(dir_.path()) {}

  // Each call overwrites the same PIC.GIF; the tests hold one view at a time. A null result means
  // the picture could not be opened.
  std::unique_ptr<GifView, void (*)(GifView*)> Open(const std::string& bytes, int columns, int rows) {
    WriteFileBytes(dir_ / "PIC.GIF", bytes);
    ResetProgramState();
    return OpenGifView("PIC.GIF", columns, rows);
  }

  // The grid after `frames` images, row by row.
  std::vector<Rgb> GridAfter(const std::string& bytes, int columns, int rows, int frames = 1) {
    auto view = Open(bytes, columns, rows);
    EXPECT_NE(view, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the check above is followed
    // by this early return.
    if (view == nullptr) return {};
    for (int i = 0; i < frames; ++i) EXPECT_TRUE(NextGifFrame(*view)) << "image " << i + 1;
    std::vector<Rgb> cells;
    // The size is taken from the view, so a grid of the wrong size also fails the comparison, by
    // its number of cells.
    for (int row = 0; row < GifGridHeight(*view); ++row) {
      for (int column = 0; column < GifGridWidth(*view); ++column) cells.push_back(GifGridCell(*view, column, row));
    }
    return cells;
  }

  ScratchDir dir_;
  WorkingDir cwd_;
};

std::string Show(const std::vector<Rgb>& cells) {
  std::ostringstream out;
  // The unary plus turns a channel into an int; a byte would be printed as a character.
  for (const Rgb& cell : cells) out << "(" << +cell.red << "," << +cell.green << "," << +cell.blue << ") ";
  return out.str();
}

struct ComposeCase {
  const char* name;
  std::string bytes;
  // The columns and rows are the box the picture must fit; frames is how many images are composed
  // before the grid is read.
  int columns, rows, frames;
  std::vector<Rgb> expected;
};

// Every case on a grid of the screen's own size, or a simple fraction of it.
std::vector<ComposeCase> ComposeCases() {
  // In the averaging case each cell covers 2 by 2 pixels. The left one holds two red and two
  // green, so each of those channels is 400 / 4 = 100.
  const Rgb mid{100, 100, 0};  // red and green averaged
  return {
      {"an image placed on the screen, the rest in the background colour (index 3)",
       Header(3, 2, true, 3) + Image(1, 1, 2, 1, {0, 1}) + GifTrailer(),
       3,
       2,
       1,
       {white, white, white, white, red, green}},
      {"a local table over the global one",
       Header(2, 1) + Image(0, 0, 2, 1, {0, 1}, {blue, white, red, red}) + GifTrailer(),
       2,
       1,
       1,
       {blue, white}},
      {"interlaced rows go where the passes put them",
       Header(1, 5) + Image(0, 0, 1, 5, {0, 1, 2, 3, 0}, {}, true) + GifTrailer(),
       1,
       5,
       1,
       // data order: rows 0, 4, 2, 1, 3
       {red, white, blue, red, green}},
      {"transparent pixels show the background colour",
       Header(2, 1, true, 2) + Control(0, 1) + Image(0, 0, 2, 1, {0, 1}) + GifTrailer(),
       2,
       1,
       1,
       {red, blue}},
      {"without a global table the background is black",
       GifHeader("GIF89a", 2, 1, ScreenFlags(false, 1)) + Control(0, 1) + Image(0, 0, 2, 1, {0, 1}, fourColours) +
           GifTrailer(),
       2,
       1,
       1,
       {red, black}},
      {"each cell is the average of the pixels it covers",
       Header(4, 2) + Image(0, 0, 4, 2, {0, 1, 3, 3, 1, 0, 3, 3}) + GifTrailer(),
       2,
       1,
       1,
       {mid, white}},
      {"the frame after keeps what its transparent pixels leave",
       Header(2, 1) + Image(0, 0, 2, 1, {0, 0}) + Control(0, 3) + Image(0, 0, 2, 1, {3, 2}) + GifTrailer(),
       2,
       1,
       2,
       {red, blue}},
      {"disposal to background clears the frame's area for the next",
       Header(2, 1, true, 1) + Control(2) + Image(0, 0, 1, 1, {0}) + Image(1, 0, 1, 1, {2}) + GifTrailer(),
       2,
       1,
       2,
       {green, blue}},
      {"disposal to previous brings back the screen before the frame",
       Header(2, 1) + Image(0, 0, 2, 1, {3, 3}) + Control(3) + Image(0, 0, 1, 1, {2}) + Image(1, 0, 1, 1, {1}) +
           GifTrailer(),
       2,
       1,
       3,
       {white, green}},
      {"a picture cut short inside its data shows its first pixel, the rest the background",
       Header(4, 1, true, 3) + ImageDescriptor(0, 0, 4, 1, 0) + "\x02" +
           SubBlock(LzwData({0, 1, 0, 1}, 2).substr(0, 1)),
       4,
       1,
       1,
       {red, white, white, white}},
  };
}

// In the disposal to previous case the screen turns white, blue covers the first pixel and is
// taken back, then green covers the second: white, green. In the cut short case one byte holds the
// 3-bit clear code and one 3-bit index; the two bits left make no further code, so only one pixel
// is drawn.
TEST_F(DecodeTest, ComposesImagesOnTheLogicalScreen) {
  for (const ComposeCase& c : ComposeCases()) {
    std::vector<Rgb> cells = GridAfter(c.bytes, c.columns, c.rows, c.frames);
    EXPECT_EQ(Show(cells), Show(c.expected)) << c.name;
  }
}

TEST_F(DecodeTest, ScalesToFitWithTheAspectKeptAndStepsThroughFrames) {
  struct Fit {
    int width, height, gridWidth, gridHeight;
  };
  // The smaller of the two scales counts: 320x200 in 80x48 takes 48/200 = 0.24, so the width is
  // 76.8, rounded to 77. For 640x100 the height 12.5 becomes 13. A 2x2 picture is enlarged, and
  // the width of 1x65535 is held at 1 where rounding would give 0.
  for (Fit fit : {Fit{320, 200, 77, 48}, Fit{640, 100, 80, 13}, Fit{2, 2, 48, 48}, Fit{65535, 65535, 48, 48},
                  Fit{1, 65535, 1, 48}}) {
    // These pictures hold no image, so the grid size has to come from the header's screen size
    // before any frame is composed.
    auto view = Open(
        GifHeader("GIF89a", static_cast<uint16_t>(fit.width), static_cast<uint16_t>(fit.height), ScreenFlags(true, 1)) +
            Table(fourColours) + GifTrailer(),
        80, 48);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GifGridWidth(*view), fit.gridWidth) << fit.width << "x" << fit.height;
    EXPECT_EQ(GifGridHeight(*view), fit.gridHeight) << fit.width << "x" << fit.height;
  }
  // Three frames: counted without decoding, stepped through, rewound.
  std::string three =
      Header(1, 1) + Image(0, 0, 1, 1, {0}) + Image(0, 0, 1, 1, {1}) + Image(0, 0, 1, 1, {2}) + GifTrailer();
  auto view = Open(three, 80, 48);
  ASSERT_NE(view, nullptr);
  // The count is already complete before the first frame is composed.
  EXPECT_EQ(GifFrameCount(*view), 3);
  for (Rgb expected : {red, green, blue}) {
    ASSERT_TRUE(NextGifFrame(*view));
    EXPECT_EQ(GifGridCell(*view, 0, 0), expected) << GifFrameNumber(*view);
    // Asking for the count in mid-walk must not move the view, which the next frame's colour
    // confirms.
    EXPECT_EQ(GifFrameCount(*view), 3);
  }
  EXPECT_FALSE(NextGifFrame(*view));
  RewindGifView(*view);
  // After the rewind the numbering starts again at 1 and the first image's colour is back.
  ASSERT_TRUE(NextGifFrame(*view));
  EXPECT_EQ(GifFrameNumber(*view), 1);
  EXPECT_EQ(GifGridCell(*view, 0, 0), red);
}

TEST_F(DecodeTest, DamagedDataEndsTheImageAndNeverMore) {
  // Huge declared sizes with a few bytes of data, bad code sizes, invalid
  // codes, no data at all: each opens, composes what it has, and ends.
  std::string head = Header(65535, 65535);
  // The second case has code size 12, beyond what a GIF image can use. In the third all bits are
  // set, so the first 3-bit code is 7, while code size 2 starts out with codes 0 to 5 only.
  const std::string cases[] = {
      head + ImageDescriptor(0, 0, 65535, 65535, 0) + "\x02" + DataSubBlocks(LzwData({0, 1, 2, 3}, 2)) + GifTrailer(),
      head + ImageDescriptor(0, 0, 4, 4, 0) + "\x0c" + DataSubBlocks("\xff\xff\xff") + GifTrailer(),
      head + ImageDescriptor(0, 0, 4, 4, 0) + "\x02" + DataSubBlocks("\xff\xff\xff\xff") + GifTrailer(),
      head + ImageDescriptor(0, 0, 4, 4, 0),
      head + "\x2c\x00",
      GifHeader("GIF89a", 0, 0, ScreenFlags(false, 1)) + ImageDescriptor(0, 0, 0, 0, 0) + "\x02\x00" + GifTrailer(),
  };
  for (const std::string& bytes : cases) {
    auto view = Open(bytes, 80, 48);
    ASSERT_NE(view, nullptr);
    int frames = 0;
    while (NextGifFrame(*view)) ++frames;
    EXPECT_LE(frames, 1);
    // The count made without decoding must agree with the walk on damaged pictures too, whether
    // that gives no frame or one.
    EXPECT_EQ(GifFrameCount(*view), frames);
  }
  // Not a GIF at all.
  EXPECT_EQ(Open("PNG-ish bytes", 80, 48), nullptr);
  ResetProgramState();
  EXPECT_EQ(OpenGifView("MISSING.GIF"), nullptr);
}

// --- The decoder's indexes against two others, on the bundled samples ------

std::vector<fs::path> Samples() {
  std::vector<fs::path> samples;
  // A missing folder gives an empty list, on which the sample tests skip themselves.
  if (!fs::is_directory(SAMPLES_DIR)) return samples;
  for (const auto& entry : fs::directory_iterator(SAMPLES_DIR)) {
    if (entry.path().extension() == ".gif") samples.push_back(entry.path());
  }
  // The directory iterator promises no order; sorting keeps the sequence of samples the same on
  // every run.
  std::sort(samples.begin(), samples.end());
  return samples;
}

// Pillow's indexes of each image (tests/support/pillow_indexes.py): "whole"
// images only, "" for the others.
std::vector<std::string> PillowIndexes(const fs::path& path) {
  // The quotes keep a path with blanks together as one shell argument.
  std::string command = "/usr/bin/python3 " SOURCE_TREE "/tests/support/pillow_indexes.py '" + path.string() + "'";
  std::vector<std::string> images;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return images;
  std::string out;
  char buffer[65536];
  // A read may bring less than the buffer holds, so only the bytes received are appended, until a
  // read brings none.
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string offset, width, height, status, hex, bytes;
    // The first three fields are read only to reach the status and the hex digits. If a line has
    // no hex field, the string stays empty.
    fields >> offset >> width >> height >> status >> hex;
    // Two hex digits make one index: "0a03" gives 10 and 3. Any status but "whole" leaves the
    // image empty.
    for (size_t i = 0; status == "whole" && i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    // Empty images are added too, so that positions still match the decoder's image numbers.
    images.push_back(bytes);
  }
  return images;
}

// The exit status is 0 only if Python starts and the import works; otherwise the Pillow comparison
// is left out, not failed.
bool PillowThere() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

TEST_F(DecodeTest, MakesTheIndexesOfTheFullDecoderAndPillowOnEverySample) {
  if (Samples().empty()) GTEST_SKIP() << "no samples in " SAMPLES_DIR;
  bool pillow = PillowThere();
  int64_t wholeImages = 0;
  for (const fs::path& sample : Samples()) {
    std::string bytes = ReadFileBytes(sample);
    FullDecode reference = FullDecodeGif(bytes);
    // Samples the full decoder gives up on at the header or the block structure offer no image
    // list to compare with.
    if (reference.verdict == "header" || reference.verdict == "blocks") continue;
    auto view = Open(bytes, 80, 48);
    ASSERT_NE(view, nullptr) << sample;
    std::vector<std::vector<uint8_t>> kept;
    // This has to come before the first NextGifFrame, since the indexes are gathered during the
    // walk.
    KeepGifIndexes(*view, &kept);
    while (NextGifFrame(*view)) {
    }
    // Every image, whole or not, as far as the full decoder takes it.
    ASSERT_EQ(kept.size(), reference.images.size()) << sample;
    for (size_t i = 0; i < kept.size(); ++i) {
      // Comparing inside EXPECT_TRUE keeps the pixel data out of the failure message, which names
      // the sample and image instead.
      EXPECT_TRUE(kept[i] == reference.images[i].indexes) << sample << " image " << i + 1;
    }
    // Damaged samples are held against the full decoder only.
    if (!reference.verdict.empty() || !pillow) continue;
    std::vector<std::string> byPillow = PillowIndexes(sample);
    ASSERT_EQ(byPillow.size(), kept.size()) << sample;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (byPillow[i].empty()) continue;
      EXPECT_TRUE(byPillow[i] == std::string(kept[i].begin(), kept[i].end())) << sample << " image " << i + 1;
      ++wholeImages;
    }
  }
  if (pillow) {
    // Guards against a pass in which every image was skipped and Pillow confirmed nothing.
    EXPECT_GT(wholeImages, 0);
  }
}

// The decoder and the /V counter read the same codes alike: over every
// sample image they end the same way, after the same number of pixels.
TEST_F(DecodeTest, EndsEachImageWhereTheCounterDoes) {
  if (Samples().empty()) GTEST_SKIP() << "no samples in " SAMPLES_DIR;
  for (const fs::path& sample : Samples()) {
    std::string bytes = ReadFileBytes(sample);
    FullDecode reference = FullDecodeGif(bytes);
    for (const FullImage& image : reference.images) {
      // Only code sizes 2 to 8 are given to the counter and the decoder.
      if (image.minCodeSize < 2 || image.minCodeSize > 8) continue;
      std::string data;
      // Joins the sub-blocks: a size byte, that many data bytes, and so on up to a zero size or
      // the end of the file. substr shortens a last block that runs past the end.
      for (size_t at = static_cast<size_t>(image.dataOffset); at < bytes.size() && bytes[at] != 0;) {
        // Without the cast a size above 127 could turn negative and then into a huge size_t.
        size_t size = static_cast<unsigned char>(bytes[at]);
        data += bytes.substr(at + 1, size);
        at += size + 1;
      }
      // Widened before multiplying, as 65535 x 65535 does not fit a 32-bit int.
      uint64_t wanted = uint64_t{image.width} * image.height;
      if (wanted == 0) continue;
      auto counter = std::make_unique<LzwCounter>();
      StartLzwCount(*counter, image.minCodeSize, wanted);
      LzwEnd counted = CountLzwCodes(*counter, reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int64_t>(data.size()));
      auto decoder = std::make_unique<LzwDecoder>();
      StartLzwDecode(*decoder, image.minCodeSize, wanted);
      // An image of more than 1,048,576 pixels does not fit, so the decoder has to carry on over
      // several calls, while the counter gets all the data at once.
      std::vector<uint8_t> out(1 << 20);
      LzwDecoded piece;
      int64_t at = 0;
      do {
        // Each call starts at the first byte not yet used and writes over the last piece; only the
        // ending and the pixel total matter here. The loop also stops when a call makes no pixel,
        // or data cut short would keep it going forever.
        piece = DecodeLzwCodes(*decoder, reinterpret_cast<const unsigned char*>(data.data()) + at,
                               static_cast<int64_t>(data.size()) - at, out.data(), static_cast<int64_t>(out.size()));
        at += piece.used;
      } while (piece.ending == LzwEnd::MoreData && piece.made > 0);
      EXPECT_EQ(static_cast<int>(piece.ending), static_cast<int>(counted)) << sample;
      // One code can stand for several pixels, so the counter may run past the wanted number; its
      // total is capped before the comparison.
      EXPECT_EQ(decoder->pixels, std::min(counter->pixels, wanted)) << sample;
    }
  }
}

}  // namespace
