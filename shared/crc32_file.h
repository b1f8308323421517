// The CRC text of a whole file, or of what follows a part already summed.
#pragma once

#include <cstdint>

#include "text.h"

// The CRC text of the whole file, or "FFFFFFFF" when it does not exist.
Text FileCrcText(const Text& name);
// The same, for a caller that has already summed the file's first
// `prefixLength` bytes to the CRC value `prefixCrc` (a finished value, as
// CrcText shows it): only the bytes after them are read. A file that has
// grown shorter than the prefix is summed whole.
Text FileCrcTextAfter(const Text& name, int64_t prefixLength, uint32_t prefixCrc);
