// How many threads a piece of work pays for.
#include "work_scheduler.h"

#include <algorithm>

#include "program.h"

int ProcessorsToUse(int processors) { return processors > 0 ? processors : UsableProcessors(); }

int ThreadsFor(int64_t bytes, int64_t bytesPerThread, int processors) {
  const int64_t most = ProcessorsToUse(processors);
  const int64_t paid = bytesPerThread > 0 ? bytes / bytesPerThread : most;
  return static_cast<int>(std::clamp<int64_t>(paid, 1, most));
}
