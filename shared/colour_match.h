// The nearest colour a terminal has to a picture's colour, by the distance
// in RGB: the 16 colours of the DOS screen (their VGA values), the 240 fixed
// colours of a 256-colour terminal (the 6 x 6 x 6 cube and the 24 greys;
// the first 16 differ from terminal to terminal and are left out), or the
// colour itself.
#pragma once

#include <cstdint>

#include "picture_screen.h"

// Colour n (0..15) of the DOS screen in the DOS order: black, blue, green,
// cyan, red, magenta, brown, light grey, then the eight bright ones.
Rgb VgaColour(int n);
// The DOS colour number (0..15) nearest to the colour.
int NearestVgaColour(Rgb colour);
// Colour n (16..255) of a 256-colour terminal.
Rgb PaletteColour(int n);
// The colour number (16..255) nearest to the colour.
int NearestPaletteColour(Rgb colour);
// What the terminal shows for the colour at the depth.
Rgb ShownColour(Rgb colour, ColourDepth depth);
