// Which back end shows the screen and delivers the keys: the one choice the
// rest of the platform asks about. Programs do not include this.
#pragma once

enum class ConsoleMode { Headless, Terminal };

ConsoleMode CurrentConsoleMode();
// Set by the front door (and StartHeadless) when a back end is chosen.
void SetConsoleMode(ConsoleMode mode);
