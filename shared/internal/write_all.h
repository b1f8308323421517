// Writing until every byte is out: the host may take fewer bytes than asked
// for, or be interrupted by a signal, and neither is a failure.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes every byte at the descriptor's position. Returns 0, or the host
// error that stopped it (ENOSPC for a write that took nothing).
int WriteAll(int descriptor, const char* bytes, size_t count);
// The same at a file offset, the descriptor's position untouched.
int WriteAllAt(int descriptor, const char* bytes, size_t count, int64_t offset);
