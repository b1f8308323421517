// Nearest colours by the squared distance in RGB.
#include "colour_match.h"

#include <array>

namespace {

constexpr std::array<Rgb, 16> vgaColours{{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// The six levels of each channel of the colour cube.
constexpr std::array<int, 6> cubeLevels{0, 95, 135, 175, 215, 255};

int Distance(Rgb a, Rgb b) {
  int red = a.red - b.red;
  int green = a.green - b.green;
  int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// The cube level nearest to one channel (the cube's distance is the sum of
// the channels', so each is chosen alone).
int NearestCubeLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    int gap = value - cubeLevels[i];
    int bestGap = value - cubeLevels[best];
    if (gap * gap < bestGap * bestGap) best = i;
  }
  return best;
}

}  // namespace

Rgb VgaColour(int n) { return vgaColours[static_cast<size_t>(n & 15)]; }

int NearestVgaColour(Rgb colour) {
  int best = 0;
  for (int n = 1; n < 16; ++n) {
    if (Distance(colour, vgaColours[n]) < Distance(colour, vgaColours[best])) best = n;
  }
  return best;
}

Rgb PaletteColour(int n) {
  if (n >= 232) {
    auto level = static_cast<uint8_t>(8 + 10 * (n - 232));
    return Rgb{level, level, level};
  }
  int cube = n < 16 ? 0 : n - 16;
  return Rgb{static_cast<uint8_t>(cubeLevels[cube / 36]), static_cast<uint8_t>(cubeLevels[cube / 6 % 6]),
             static_cast<uint8_t>(cubeLevels[cube % 6])};
}

int NearestPaletteColour(Rgb colour) {
  int cube =
      16 + 36 * NearestCubeLevel(colour.red) + 6 * NearestCubeLevel(colour.green) + NearestCubeLevel(colour.blue);
  int best = cube;
  // The greys step by 10 from 8 to 238: the nearest to the channels' mean
  // and its neighbours cover the nearest grey.
  int mean = (colour.red + colour.green + colour.blue) / 3;
  int step = (mean - 8 + 5) / 10;
  for (int grey = step - 1; grey <= step + 1; ++grey) {
    if (grey < 0 || grey > 23) continue;
    if (Distance(colour, PaletteColour(232 + grey)) < Distance(colour, PaletteColour(best))) best = 232 + grey;
  }
  return best;
}

Rgb ShownColour(Rgb colour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Vga16: return VgaColour(NearestVgaColour(colour));
    case ColourDepth::Palette256: return PaletteColour(NearestPaletteColour(colour));
    case ColourDepth::Direct: break;
  }
  return colour;
}
