// The picture view: frames composed by the decoder, shown by the platform.
#include "picture_view.h"

#include <algorithm>
#include <string>

#include "dos_errors.h"
#include "failure_sentences.h"
#include "files.h"
#include "keyboard.h"
#include "program.h"
#include "screen.h"

namespace {

// Where --show fails on its own: its number after "pgm-ctr:".
constexpr int atShowLocked = 380;
// How long --show waits for a run that is changing the picture.
constexpr int showLockWaitMs = 2000;

Text ImageWords(int64_t number, int64_t count) {
  if (count == 0) return "No image";
  return "Image " + std::to_string(number) + " of " + std::to_string(count);
}

// Right, Left and Home move through the frames; anything else ends the view.
// A picture of one image has no frames to step through: any key ends it, as
// its status line says.
void StepFrames(GifView& view, const Text& name) {
  NextGifFrame(view);
  for (;;) {
    ShowPictureScreen(PictureScreenOf(view, name));
    Text key = ReadKey();
    if (GifFrameCount(view) <= 1) return;
    int64_t number = GifFrameNumber(view);
    if (key == keyRight) {
      if (number < GifFrameCount(view)) NextGifFrame(view);
    } else if (key == keyLeft || key == keyHome) {
      int64_t wanted = key == keyHome ? 1 : std::max<int64_t>(1, number - 1);
      if (wanted == number && key == keyLeft) continue;
      RewindGifView(view);
      while (GifFrameNumber(view) < wanted && NextGifFrame(view)) {
      }
    } else {
      return;
    }
  }
}

void ShowPictureRun() {
  Text path = CommandWords().empty() ? Text() : CommandWords().front();
  auto view = OpenGifView(path);
  if (view == nullptr) {
    PrintText(DisplayName(path) + (FileExists(path) ? " is not a GIF picture." : " File Not Found!"));
    PrintLineEnd();
    EndProgram(1);
  }
  if (!TryShareLockFile(GifViewFile(*view), showLockWaitMs)) {
    RunError(errorPermissionDenied, atShowLocked, BeingChangedSentence(DisplayName(path)));
  }
  StepFrames(*view, path);
  EndPictureScreen();
}

}  // namespace

Text PictureStatusLine(const Text& name, int width, int height, int64_t number, int64_t count) {
  Text keys = count > 1 ? "Right/Left/Home: step  Any other key returns" : "Any key returns";
  Text facts = std::to_string(width) + "x" + std::to_string(height) + "  " + ImageWords(number, count) + "  " + keys;
  Text shown = DisplayName(name.substr(name.find_last_of("/\\") + 1));
  int room = screenColumns - 1 - static_cast<int>(facts.size()) - 2;
  if (room < 1) room = 1;
  if (static_cast<int>(shown.size()) > room) shown = shown.substr(shown.size() - static_cast<size_t>(room));
  return Left(shown + "  " + facts, screenColumns - 1);
}

PictureScreen PictureScreenOf(GifView& view, const Text& name) {
  PictureScreen screen{};
  int gridWidth = GifGridWidth(view);
  int gridHeight = GifGridHeight(view);
  int left = (screenColumns - gridWidth) / 2;
  int top = (pictureCellRows - gridHeight) / 2;
  for (int row = 0; row < gridHeight; ++row) {
    for (int column = 0; column < gridWidth; ++column) {
      screen.cells[top + row][left + column] = GifGridCell(view, column, row);
    }
  }
  screen.statusLine = PictureStatusLine(name, GifDeclaredWidth(view), GifDeclaredHeight(view), GifFrameNumber(view),
                                        GifFrameCount(view));
  return screen;
}

void ShowPictureView(const Text& name) {
  if (!CanShowPicture()) return;
  auto view = OpenGifView(name);
  if (view == nullptr) return;
  StepFrames(*view, name);
  EndPictureScreen();
}

int ShowPictureMain(const Text& path) { return FullScreenProgramMain("vexlo --show", {path}, ShowPictureRun); }
