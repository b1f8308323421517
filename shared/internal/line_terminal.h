// The line back end: a terminal that cannot address the cursor (TERM=dumb,
// a type no terminal description knows) gets the screen as lines, the way a
// headless run's transcript shows them, and its keys are read from it all
// the same. Only the terminal back end (terminal.cpp) calls this.
#pragma once

#include "text.h"

// Takes the terminal's keyboard (no echo, no line editing; Ctrl-C stays the
// interrupt). False when standard input is no terminal after all.
bool StartLineTerminal();
// Writes what is left of the screen as lines and gives the terminal back.
void StopLineTerminal();
// Rows the cursor has left are written once each, as finished lines (again
// when they changed since); the cursor's row, where a field is being
// edited, is shown on the last line and written over with a carriage return
// each time it changes, so that the user sees what is typed.
void LineTerminalDraw();
// Waits up to timeoutMs for a key (-1: forever); empty text on time-out or
// when a signal ends the wait.
Text LineTerminalReadKey(int timeoutMs);
void LineTerminalBell();
