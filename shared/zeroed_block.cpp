// Zeroed blocks as private anonymous mappings. The host hands out large
// pages (2 MiB on the usual machines) only where a mapping asks for them;
// a page fault then maps and clears a whole large page at once, and one
// translation entry covers what would otherwise take five hundred.
#include "zeroed_block.h"

#include <sys/mman.h>

void* TakeZeroedBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only advice: a host without large pages keeps the small ones.
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  return block;
}

void GiveBackZeroedBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  munmap(block, bytes == 0 ? 1 : bytes);
}
