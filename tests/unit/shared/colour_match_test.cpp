// The nearest colour each terminal depth has: the DOS screen's 16 VGA
// colours, the cube and greys of a 256-colour terminal, and the colour
// itself with direct colours; held against a search over every colour of
// the depth.
#include <gtest/gtest.h>

#include "colour_match.h"

namespace {

int Distance(Rgb a, Rgb b) {
  int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

TEST(ColourMatch, NamedColoursGoWhereTheyShould) {
  struct Case {
    Rgb colour;
    int vga, palette;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, 16},        {{255, 255, 255}, 15, 231}, {{170, 170, 170}, 7, 248},
      {{255, 0, 0}, 4, 196},     {{0, 0, 170}, 1, 19},       {{170, 85, 0}, 6, 130},
      {{128, 128, 128}, 7, 244}, {{8, 8, 8}, 0, 232},        {{95, 135, 175}, 7, 67},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestVgaColour(c.colour), c.vga) << +c.colour.red << "," << +c.colour.green << "," << +c.colour.blue;
    EXPECT_EQ(NearestPaletteColour(c.colour), c.palette)
        << +c.colour.red << "," << +c.colour.green << "," << +c.colour.blue;
  }
  EXPECT_EQ(VgaColour(6), (Rgb{170, 85, 0}));
  EXPECT_EQ(PaletteColour(16 + 36 * 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(PaletteColour(255), (Rgb{238, 238, 238}));
}

// Over a lattice of colours, no colour of the depth is nearer than the one chosen.
TEST(ColourMatch, NoColourOfTheDepthIsNearer) {
  for (int red = 0; red < 256; red += 17) {
    for (int green = 0; green < 256; green += 15) {
      for (int blue = 0; blue < 256; blue += 13) {
        Rgb colour{static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
        int vga = Distance(colour, VgaColour(NearestVgaColour(colour)));
        for (int n = 0; n < 16; ++n)
          ASSERT_LE(vga, Distance(colour, VgaColour(n))) << red << "," << green << "," << blue;
        int palette = Distance(colour, PaletteColour(NearestPaletteColour(colour)));
        for (int n = 16; n < 256; ++n) {
          ASSERT_LE(palette, Distance(colour, PaletteColour(n))) << red << "," << green << "," << blue;
        }
        EXPECT_EQ(ShownColour(colour, ColourDepth::Direct), colour);
        EXPECT_EQ(ShownColour(colour, ColourDepth::Palette256), PaletteColour(NearestPaletteColour(colour)));
      }
    }
  }
}

}  // namespace
