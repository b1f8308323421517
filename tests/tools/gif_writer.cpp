// Writes the pictures that the benchmarks time and the sample that
// tools/make-sample keeps in samples/, all made by the test builder
// (tests/support/gif_builder), so that the project has one way of making
// GIF bytes:
//
//   gif_writer welcome PATH           samples/WELCOME.GIF
//   gif_writer small PATH             a 4 x 2 GIF87a with a 4-colour table: the
//                                     picture of the script tests
//   gif_writer wide PATH MIB          one image 3952 pixels wide of about MIB
//                                     mebibytes: a clear code and 247 literal
//                                     codes of 9 bits over and over (brand_bench.sh)
//   gif_writer frames PATH MB         256 x 256 frames of real LZW data in
//                                     255-byte sub-blocks, each behind a graphic
//                                     control, as animations are laid out
//   gif_writer tiny PATH FRAMES       1 x 1 frames, each behind a graphic
//                                     control: the walk is all block headers
//   gif_writer bytes PATH MB          one image whose data is all one-byte sub-blocks
//   gif_writer view PATH              an 8 x 4 animation of three frames in four
//                                     colours (red, green, blue, white), the
//                                     second one partly transparent: the
//                                     picture of the view's terminal tests
//
// MB are decimal megabytes. Every picture ends with its trailer and holds
// nothing after it. The large ones are written as one piece repeated, so a
// picture of gigabytes takes seconds and little memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif_builder.h"

namespace {

constexpr size_t pieceBytes = 8 * 1000 * 1000;

struct Output {
  FILE* file = nullptr;
  bool failed = false;
};

void Put(Output& out, const std::string& bytes) {
  if (!out.failed && std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) out.failed = true;
}

// The unit `count` times, handed over in pieces of about pieceBytes.
void PutRepeated(Output& out, const std::string& unit, uint64_t count) {
  uint64_t perPiece = std::max<uint64_t>(1, pieceBytes / unit.size());
  std::string piece;
  for (uint64_t i = 0; i < perPiece; ++i) piece += unit;
  for (; count >= perPiece; count -= perPiece) Put(out, piece);
  for (; count > 0; --count) Put(out, unit);
}

// The head of the benchmarks' animations: GIF89a, an 8-bit table counting
// up, and the looping block.
std::string AnimationHead(uint16_t width, uint16_t height) {
  return GifHeader("GIF89a", width, height, ScreenFlags(true, 7)) + ByteRampTable(7) + LoopingBlock(0);
}

// The graphic control in front of every frame: 4/100 s, "leave in place".
std::string FrameControl() { return GraphicControlBlock(4, 0x04); }

void WriteWelcome(Output& out) { Put(out, WelcomeGif()); }

void WriteSmall(Output& out) { Put(out, SimpleGif(4, 2, "GIF87a")); }

// The codes of each period (a clear code and 247 literals of 9 bits) fill
// 279 bytes exactly, so the data is the period over and over, then the end
// code. 85 periods are 93 sub-blocks of 255 bytes, so a unit of 85 periods
// splits into sub-blocks the same wherever it stands.
void WriteWide(Output& out, uint64_t mebibytes) {
  constexpr int literals = 247;
  constexpr int periodsPerRow = 16;
  constexpr size_t periodBytes = 279;
  constexpr uint64_t periodsPerUnit = 85;
  constexpr uint16_t width = literals * periodsPerRow;
  uint64_t rows = std::max<uint64_t>(1, mebibytes * 1024 * 1024 / (periodBytes * periodsPerRow));
  uint16_t height = static_cast<uint16_t>(std::min<uint64_t>(rows, 65535));
  auto periods = [](uint64_t count) {
    std::vector<uint8_t> pixels;
    for (uint64_t p = 0; p < count; ++p)
      for (int i = 0; i < literals; ++i) pixels.push_back(static_cast<uint8_t>(i));
    return LzwData(pixels, 8, literals);
  };
  std::string unitData = periods(periodsPerUnit);
  if (unitData.size() != periodsPerUnit * periodBytes + 2) std::abort();
  unitData.resize(unitData.size() - 2);  // its end code: 257 in 9 bits
  std::string unitBlocks = DataSubBlocks(unitData);
  unitBlocks.pop_back();  // its terminator: the stream goes on
  uint64_t total = uint64_t{height} * periodsPerRow;
  uint64_t units = (total - 1) / periodsPerUnit;
  Put(out, GifHeader("GIF87a", width, height, ScreenFlags(true, 7)) + ColourTable(7) +
               ImageDescriptor(0, 0, width, height, 0) + std::string(1, '\x08'));
  PutRepeated(out, unitBlocks, units);
  Put(out, DataSubBlocks(periods(total - units * periodsPerUnit)) + GifTrailer());
}

void WriteFrames(Output& out, uint64_t megabytes) {
  constexpr uint16_t side = 256;
  std::string unit;
  for (int k = 0; k < 4; ++k) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) pixels.push_back(static_cast<uint8_t>((x + y + k * 37) % 256));
    unit += FrameControl() + ImageWithData(side, side, 8, LzwData(pixels, 8));
  }
  std::string head = AnimationHead(side, side);
  uint64_t target = megabytes * 1000 * 1000;
  uint64_t count = target > head.size() + 1 ? (target - head.size() - 1) / unit.size() : 0;
  Put(out, head);
  PutRepeated(out, unit, count);
  Put(out, GifTrailer());
}

void WriteTiny(Output& out, uint64_t frames) {
  Put(out, AnimationHead(1, 1));
  PutRepeated(out, FrameControl() + TinyImage(1, 1), frames);
  Put(out, GifTrailer());
}

// The data bytes count 0, 1, 2 ... 255 and again, one to a sub-block; they
// are no LZW codes that a decoder could read, only sub-blocks to walk.
void WriteOneByteSubBlocks(Output& out, uint64_t megabytes) {
  std::string head = AnimationHead(256, 256) + ImageDescriptor(0, 0, 256, 256, 0) + std::string(1, '\x08');
  uint64_t target = megabytes * 1000 * 1000;
  uint64_t count = target > head.size() + 2 ? (target - head.size() - 2) / 2 : 0;
  std::string round;
  for (int i = 0; i < 256; ++i) round += SubBlock(std::string(1, static_cast<char>(i)));
  Put(out, head);
  PutRepeated(out, round, count / 256);
  Put(out, round.substr(0, 2 * (count % 256)) + std::string(1, '\0') + GifTrailer());
}

// Frame 1: the left half red, the right half blue. Frame 2: the top row
// green, the rest transparent (index 3). Frame 3: white over the bottom
// right quarter (4 x 2 at 4, 2).
void WriteView(Output& out) {
  const std::string table("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  std::vector<uint8_t> halves, topRow, corner(8, 3);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      halves.push_back(x < 4 ? 0 : 2);
      topRow.push_back(y == 0 ? 1 : 3);
    }
  }
  auto image = [](int left, int top, int width, int height, const std::vector<uint8_t>& pixels) {
    return ImageDescriptor(static_cast<uint16_t>(left), static_cast<uint16_t>(top), static_cast<uint16_t>(width),
                           static_cast<uint16_t>(height), 0) +
           std::string(1, '\x02') + DataSubBlocks(LzwData(pixels, 2));
  };
  Put(out, GifHeader("GIF89a", 8, 4, ScreenFlags(true, 1)) + table + LoopingBlock(0) + GraphicControlBlock(50, 0x04) +
               image(0, 0, 8, 4, halves) + GraphicControlBlock(50, 0x05, 3) + image(0, 0, 8, 4, topRow) +
               GraphicControlBlock(50, 0x04) + image(4, 2, 4, 2, corner) + GifTrailer());
}

int Usage() {
  std::fprintf(stderr,
               "usage: gif_writer welcome PATH\n"
               "       gif_writer small PATH\n"
               "       gif_writer wide PATH MIB\n"
               "       gif_writer frames PATH MB\n"
               "       gif_writer tiny PATH FRAMES\n"
               "       gif_writer bytes PATH MB\n"
               "       gif_writer view PATH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  const bool sized = kind != "welcome" && kind != "small" && kind != "view";
  if (argc != (sized ? 4 : 3)) return Usage();
  char* end = nullptr;
  uint64_t size = sized ? std::strtoull(argv[3], &end, 10) : 0;
  if (sized && (end == argv[3] || *end != '\0' || size == 0)) return Usage();

  Output out;
  out.file = std::fopen(argv[2], "wb");
  if (out.file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  if (kind == "welcome") {
    WriteWelcome(out);
  } else if (kind == "small") {
    WriteSmall(out);
  } else if (kind == "view") {
    WriteView(out);
  } else if (kind == "wide") {
    WriteWide(out, size);
  } else if (kind == "frames") {
    WriteFrames(out, size);
  } else if (kind == "tiny") {
    WriteTiny(out, size);
  } else if (kind == "bytes") {
    WriteOneByteSubBlocks(out, size);
  } else {
    std::fclose(out.file);
    std::remove(argv[2]);
    return Usage();
  }
  if (std::fclose(out.file) != 0) out.failed = true;
  if (out.failed) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
