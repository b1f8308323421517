// Pradel's field editor: one answer typed into a fixed-width band on the screen.
#pragma once

#include "text.h"

struct FieldEntry {
  Text text;    // the answer
  Text endKey;  // the key that ended the entry; empty when nothing was asked
};

// Edits an answer in a field of `width` cells starting at the cursor. The
// field shows defaultText on a band of the first character of fillText (a
// blank when fillText is empty). Enter, Esc, Up or Down on the untouched field
// accept the default; once editing has begun only Enter ends the entry. The
// field is left showing the answer, the cursor hidden at column 1 of the next
// line. A default wider than the field returns an empty answer at once, with
// nothing drawn.
FieldEntry EditField(const Text& defaultText, int width, const Text& fillText);
