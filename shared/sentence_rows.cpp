#include "sentence_rows.h"

#include "screen.h"

namespace {

// A row of 80 would leave the cursor waiting to wrap.
constexpr size_t rowWidth = screenColumns - 1;

}  // namespace

void PrintSentenceRows(const Text& sentence) {
  if (sentence.empty()) return;
  if (CursorColumn() > 1) PrintLineEnd();
  Text rest = sentence;
  while (rest.size() > rowWidth) {
    size_t blank = rest.rfind(' ', rowWidth);
    if (blank == Text::npos || blank == 0) blank = rowWidth;
    PrintLine(rest.substr(0, blank));
    rest = rest.substr(blank + (rest[blank] == ' ' ? 1 : 0));
  }
  if (!rest.empty()) PrintLine(rest);
}
