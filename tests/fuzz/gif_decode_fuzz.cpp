// Feeds arbitrary bytes to the picture decoder as a picture and steps
// through every frame: it must end (the frames are bounded by the input),
// never read or write out of bounds, make the plain full decoder's palette
// indexes for every image it reaches (tests/support/gif_full_decoder), and
// compose the same grid again after a rewind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_folder.h"
#include "gif_decode.h"
#include "gif_full_decoder.h"
#include "program.h"

namespace {

const char* const folderFiles[] = {"FUZZ.GIF"};

std::vector<Rgb> Grid(const GifView& view) {
  std::vector<Rgb> cells;
  for (int row = 0; row < GifGridHeight(view); ++row) {
    for (int column = 0; column < GifGridWidth(view); ++column) cells.push_back(GifGridCell(view, column, row));
  }
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterFuzzFolder("gif-decode-fuzz", folderFiles, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzInput(data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  ResetProgramState();
  try {
    auto view = OpenGifView("FUZZ.GIF", 1 + static_cast<int>(size % 80), 1 + static_cast<int>(size % 48));
    if (view == nullptr) return 0;
    std::vector<std::vector<uint8_t>> kept;
    KeepGifIndexes(*view, &kept);
    int64_t count = GifFrameCount(*view);
    std::vector<Rgb> first;
    int64_t frames = 0;
    while (NextGifFrame(*view)) {
      if (++frames == 1) first = Grid(*view);
      Check(frames <= static_cast<int64_t>(size));
    }
    Check(frames == count);
    FullDecode reference = FullDecodeGif(input);
    if (reference.verdict != "header" && reference.verdict != "blocks") {
      Check(kept.size() == reference.images.size());
      for (size_t i = 0; i < kept.size(); ++i) Check(kept[i] == reference.images[i].indexes);
    }
    KeepGifIndexes(*view, nullptr);
    RewindGifView(*view);
    if (frames > 0) {
      Check(NextGifFrame(*view));
      Check(Grid(*view) == first);
    }
  } catch (const RunFailure&) {
    // The platform's failure path (a read the host refused): never here.
    std::abort();
  }
  return 0;
}
