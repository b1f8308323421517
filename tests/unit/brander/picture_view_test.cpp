// What the view puts on the screen: the grid centred on the 80 x 48 half
// cells with black around it, and the status line's words.
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "harness.h"
#include "picture_view.h"
#include "program.h"

namespace {

TEST(PictureView, StatusLineNamesThePictureItsSizeAndTheImage) {
  struct Case {
    Text name;
    int width, height;
    int64_t number, count;
    Text expected;
  };
  const Case cases[] = {
      {"PIC.GIF", 640, 480, 1, 1, "PIC.GIF  640x480  Image 1 of 1  Any key returns"},
      {"C:\\UP\\ANIM.GIF", 400, 331, 2, 6,
       "ANIM.GIF  400x331  Image 2 of 6  Right/Left/Home: step  Any other key returns"},
      {"/srv/bbs/uploads/anim.gif", 8, 4, 3, 3,
       "anim.gif  8x4  Image 3 of 3  Right/Left/Home: step  Any other key returns"},
      {"EMPTY.GIF", 0, 0, 0, 0, "EMPTY.GIF  0x0  No image  Any key returns"},
      // A long name gives way to the facts, keeping its end.
      {"/a/very-long-picture-name-that-goes-on-and-on.gif", 65535, 65535, 1, 2,
       "on.gif  65535x65535  Image 1 of 2  Right/Left/Home: step  Any other key returns"},
  };
  for (const Case& c : cases) {
    Text line = PictureStatusLine(c.name, c.width, c.height, c.number, c.count);
    EXPECT_EQ(line, c.expected) << c.name;
    EXPECT_LE(line.size(), 79u) << c.name;
  }
}

TEST(PictureView, TheGridIsCentredWithBlackAround) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  // 4 x 1 pixels of one colour (table entry 0 of a grey ramp ... entry 3 = 3,3,3):
  // 80 x 20 half cells, 14 half rows of black above and below.
  WriteFileBytes(dir / "PIC.GIF", GifHeader("GIF89a", 4, 1, ScreenFlags(true, 1)) + ColourTable(1) +
                                      ImageWithData(4, 1, 2, LzwData({3, 3, 3, 3}, 2)) + GifTrailer());
  ResetProgramState();
  auto view = OpenGifView("PIC.GIF");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(NextGifFrame(*view));
  PictureScreen screen = PictureScreenOf(*view, "PIC.GIF");
  for (int row = 0; row < pictureCellRows; ++row) {
    bool inside = row >= 14 && row < 34;
    for (int column = 0; column < screenColumns; ++column) {
      ASSERT_EQ(screen.cells[row][column], inside ? (Rgb{3, 3, 3}) : (Rgb{0, 0, 0})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.statusLine, "PIC.GIF  4x1  Image 1 of 1  Any key returns");
}

}  // namespace
