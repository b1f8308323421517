// The terminal back end (ncursesw): draws the screen model and delivers the
// keys of a real terminal. Programs do not include this.
#pragma once

#include "text.h"

// Takes over the terminal: with curses when its description can address the
// cursor, else as lines (line_terminal.h). False, after a line on standard
// error that names the terminal type, when it cannot be taken over at all;
// nothing is changed then.
bool StartTerminal();
// Restores the terminal and leaves the final screen readable.
void StopTerminal();
// Draws the screen model now.
void TerminalDraw();
// Draws the model when it changed and enough time has passed since the last
// draw (printing loops call this so that the screen follows without flicker).
void TerminalDrawSoon();
// Waits up to timeoutMs for a key (-1: forever); empty text on time-out.
Text TerminalReadKey(int timeoutMs);
void TerminalBell();
