// In-process runs: the headless back end with the test's key script.
#include "in_process_run.h"

#include "headless.h"
#include "program.h"
#include "screen.h"

RunResult RunInProcess(void (*run)(), const Text& commandTail, const std::string& keys) {
  ResetProgramState();
  StartHeadless(keys, -1);
  SetCommandTail(commandTail);
  RunResult result;
  result.exitCode = RunToExitCode(run);
  result.transcript = ScreenTranscript();
  return result;
}
