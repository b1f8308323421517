// A program's run called in-process, against the screen model, with a key
// script as its keyboard.
#pragma once

#include <string>

#include "harness.h"
#include "text.h"

// Resets the platform (screen, files, exit code, signals), sets the command
// tail, feeds keys as the headless key stream, calls run and returns its exit
// code with the screen's transcript.
RunResult RunInProcess(void (*run)(), const Text& commandTail, const std::string& keys = "");
