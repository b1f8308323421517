// Edits one fixed-length field in place on the screen.
#pragma once

#include "text.h"

// row/column 0: the cursor's current one. position is the 0-based cursor
// position in the field; key returns the key that ended the edit.
void EditLine(int& row, int& column, int& position, Text& text, Text& key);
