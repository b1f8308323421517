// Large blocks of zeroed memory straight from the host, for the working
// memory of a whole-file job (Sylvane's tree planner): taken in one piece,
// zero until written, and on the host's large pages where it has them, so
// that filling the block costs few page faults and scattered reads and
// writes across it few address-translation misses.
#pragma once

#include <cstddef>

// A block of at least `bytes` zero bytes, or nullptr when the host has no
// memory for it. A page is only taken from the host once something in it is
// touched.
void* TakeZeroedBlock(size_t bytes);
// Returns a block that TakeZeroedBlock gave, with the size asked for then.
void GiveBackZeroedBlock(void* block, size_t bytes);
