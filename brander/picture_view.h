// The picture on the whole screen: the first image composed on its logical
// screen, Right and Left through the frames of an animation, Home back to
// the first; any other key ends the view and the text screen comes back as
// it was.
#pragma once

#include "gif_decode.h"
#include "picture_screen.h"
#include "text.h"

// The view of the picture as the screen shows it: the grid centred on the
// 80 x 48 half cells, black around it, and the status line.
PictureScreen PictureScreenOf(GifView& view, const Text& name);
// The bottom row: the name, the logical screen's size, "Image K of N" and
// the keys.
Text PictureStatusLine(const Text& name, int width, int height, int64_t number, int64_t count);

// Shows the picture until a key other than Right, Left and Home; nothing
// happens on a screen that cannot show it, or for a file that is gone or
// holds no GIF header.
void ShowPictureView(const Text& name);
// vexlo --show PICTURE: the view on its own, the picture only read.
int ShowPictureMain(const Text& path);
