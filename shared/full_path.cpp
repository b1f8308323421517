// Absolute paths from DOS names: the files layer finds the host spelling, the
// host resolves it against the current folder.
#include "full_path.h"

#include <limits.h>

#include <cstdlib>
#include <string>

#include "files.h"
#include "host_calls.h"

Text FullPath(const Text& name) {
  std::string path = HostPath(name);
  if (char* resolved = HostRealPath(path.c_str())) {
    Text full = resolved;
    std::free(resolved);
    return full;
  }
  if (!path.empty() && path[0] == '/') return path;
  char folder[PATH_MAX];
  if (HostGetCwd(folder, sizeof folder) == nullptr) return path;
  Text full = folder;
  if (full.back() != '/') full += "/";
  return full + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}
