// The absolute host path of a DOS name, for records that must say where a
// file is whatever folder the run was started in.
#pragma once

#include "text.h"

// The existing file's canonical absolute path (links and "." / ".." resolved,
// the spelling found on disk); for a name that matches nothing, the absolute
// path a new file of that name would get.
Text FullPath(const Text& name);
