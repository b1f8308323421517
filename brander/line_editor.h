// Edits one fixed-length field in place on the screen.
#pragma once

#include "text.h"

// row/column 0: the cursor's current one. position is the 0-based cursor
// position in the field; key returns the key that ended the edit.
void EditLine(int& row, int& column, int& position, Text& text, Text& key);

// The same editor for a secret (the password): the screen shows one "*" for
// every character typed into the field, never the character itself.
void EditSecretLine(int& row, int& column, int& position, Text& text, Text& key);

// The first p characters of text, then piece, then the rest.
Text InsertText(const Text& text, const Text& piece, int p);
// text without its n-th character (1-based); unchanged when there is none.
Text DeleteChar(const Text& text, int n);
