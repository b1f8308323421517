// Absolute paths from DOS names: the files layer finds the host spelling, the
// host resolves it against the current folder.
#include "full_path.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "files.h"

Text FullPath(const Text& name) {
  std::string path = HostPath(name);
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    Text full = resolved;
    free(resolved);
    return full;
  }
  if (!path.empty() && path[0] == '/') return path;
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return path;
  Text full = folder;
  if (full.back() != '/') full += "/";
  return full + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}
