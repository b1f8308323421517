// The back end in use for this run.
#include "console.h"

namespace {

ConsoleMode consoleMode = ConsoleMode::Headless;

}  // namespace

ConsoleMode CurrentConsoleMode() { return consoleMode; }

void SetConsoleMode(ConsoleMode mode) { consoleMode = mode; }
