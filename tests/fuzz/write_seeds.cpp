// Writes the test builder's pictures into a folder, one file each, as the
// starting corpus of the walker's fuzzer.
#include <cstdio>
#include <string>
#include <vector>

#include "gif_builder.h"

// Builds ten GIF byte strings in memory and writes them as seed0.gif to seed9.gif into the folder
// given as the only argument. The folder must exist, since fopen creates files but no directories,
// and files of the same names are overwritten. A wrong argument count ends with 2, and the first
// file that cannot be opened ends the run with 1, leaving the earlier ones in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gif_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string header = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);
  BrandFields brand;
  brand.descriptionLines = {"A PICTURE", ""};
  // Two seeds stop short of or run past a normal end: one has no trailer, another carries bytes
  // after it.
  const std::vector<std::string> seeds = {
      SimpleGif(),
      SimpleGif(3, 3, "GIF87a"),
      GifOfLength(600),
      GifHeader("GIF89a", 3, 3, 0) + TinyImage(3, 3, 3, 2) + GifTrailer(),
      header + LoopingBlock() + GraphicControlBlock(5) + TinyImage(4, 2) + GraphicControlBlock(5, 1, 2) +
          TinyImage(2, 2) + GifTrailer(),
      header + PlainTextBlock({"text"}) + CommentBlock({"GIFLITE", "a", "b"}) + TinyImage(4, 2) + GifTrailer(),
      header + ApplicationBlock("XMP DataXMP", {"<x/>"}) + TinyImage(4, 2) + GifTrailer() + "extra",
      header + TinyImage(4, 2) + BrandBlock(brand) + BrandBlock(BrandFields()) + GifTrailer(),
      header + TinyImage(4, 2),
      header + CommentBlock({"VX12"}) + GifTrailer(),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(i) + ".gif";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
    std::fclose(file);
  }
  return 0;
}
