// Keys and line input. A key text is one character, or the character 0
// followed by the scan code for an extended key; empty when no key is waiting.
#pragma once

#include "text.h"

inline const Text keyEnter = "\r";
inline const Text keyEsc = "\x1b";
inline const Text keyBackspace = "\b";
inline const Text keyTab = "\t";
inline const Text keyCtrlT = "\x14";
inline const Text keyCtrlBackspace = "\x7f";

inline Text ExtendedKey(int scanCode) { return Text(1, '\0') + static_cast<char>(scanCode); }
inline const Text keyF1 = ExtendedKey(59);
inline const Text keyF2 = ExtendedKey(60);
inline const Text keyHome = ExtendedKey(71);
inline const Text keyUp = ExtendedKey(72);
inline const Text keyPgUp = ExtendedKey(73);
inline const Text keyLeft = ExtendedKey(75);
inline const Text keyRight = ExtendedKey(77);
inline const Text keyEnd = ExtendedKey(79);
inline const Text keyDown = ExtendedKey(80);
inline const Text keyPgDn = ExtendedKey(81);
inline const Text keyIns = ExtendedKey(82);
inline const Text keyDel = ExtendedKey(83);
inline const Text keyCtrlLeft = ExtendedKey(115);
inline const Text keyCtrlRight = ExtendedKey(116);

// True when a key press is waiting; takes nothing. Headless: waits for the
// next byte of the key stream (end of input is error 57).
bool KeyWaiting();
// The next waiting key, or the empty text; never waits (headless: see KeyWaiting).
Text TakeKey();
// Waits for the next key and returns it.
Text ReadKey();

// Prints the prompt (and "? "), reads one edited line, then a line end.
Text InputLine(const Text& prompt, bool questionMark);
// The first field of an input line: a quoted text, or the text up to the first comma.
Text FirstInputField(const Text& line);
