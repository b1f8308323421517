// The headless back end: keys come from a raw DOS key stream, the screen
// model becomes the transcript at the end of the run. Programs do not
// include this; in-process tests start it with their key script.
#pragma once

#include <string>

#include "text.h"

// The script is read first, then (when fd >= 0) whatever can be read from
// fd. "\n" and "\r\n" are one Enter. End of input while a key is needed is
// error 57.
void StartHeadless(const std::string& keyScript, int fd);
bool HeadlessKeyWaiting();  // waits for input; error 57 at end of input
Text HeadlessTakeKey();
