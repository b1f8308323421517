// Placeholder until the ncursesw back end lands.
#include "console.h"

void StartTerminal() {}
void StopTerminal() {}
void TerminalDraw() {}
void TerminalDrawSoon() {}
Text TerminalReadKey(int) { return Text(); }
void TerminalBell() {}
