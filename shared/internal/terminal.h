// The terminal back end (ncursesw): draws the screen model and delivers the
// keys of a real terminal. Programs do not include this.
#pragma once

#include "picture_screen.h"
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

// Whether the terminal can address the cursor (its description says how);
// a dumb terminal cannot.
bool TerminalCanAddressCursor();
// True while curses draws on the terminal (not the line back end).
bool TerminalShowsPictures();
// The colours the terminal description gives (0 when none).
int TerminalColourCount();
// Draws the picture over the whole terminal, written as colour sequences of
// the depth; the model stays as it is.
void TerminalDrawPicture(const PictureScreen& picture, ColourDepth depth);
// Draws the model again over the picture, every cell.
void TerminalEndPicture();
