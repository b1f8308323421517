// Between the platform and its two back ends. Programs do not include this.
#pragma once

#include <string>

#include "text.h"

enum class ConsoleMode { Headless, Terminal };

ConsoleMode CurrentConsoleMode();
// Set by the front door (and StartHeadless) when a back end is chosen.
void SetConsoleMode(ConsoleMode mode);

// Headless back end: keys come from a raw DOS key stream. The script is read
// first, then (when fd >= 0) whatever can be read from fd. "\n" and "\r\n"
// are one Enter. End of input while a key is needed is error 57.
void StartHeadless(const std::string& keyScript, int fd);
bool HeadlessKeyWaiting();   // waits for input; error 57 at end of input
Text HeadlessTakeKey();

// Terminal back end (ncursesw). StartTerminal takes over the terminal;
// StopTerminal restores it and leaves the final screen readable.
void StartTerminal();
void StopTerminal();
// Draws the screen model now.
void TerminalDraw();
// Draws the model when it changed and enough time has passed since the last
// draw (printing loops call this so that the screen follows without flicker).
void TerminalDrawSoon();
// Waits up to timeoutMs for a key (-1: forever); empty text on time-out.
Text TerminalReadKey(int timeoutMs);
void TerminalBell();
