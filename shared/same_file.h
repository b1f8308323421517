// Whether two DOS names lead to one and the same file on the host.
#pragma once

#include "files.h"
#include "text.h"

// True when both names resolve to an existing file and it is the same file
// (the same host file through another spelling, a link or a path).
bool SameFile(const Text& first, const Text& second);
// The same for what two look-ups found: both there, and one file.
bool SameFile(const NameFacts& first, const NameFacts& second);
