// Two names, one file: compared by the host's device and file numbers, so
// that spellings, paths and links that lead to one file all count.
#include "same_file.h"

#include "files.h"
#include "host_calls.h"

bool SameFile(const Text& first, const Text& second) {
  struct stat a;
  struct stat b;
  if (HostStat(HostPath(first).c_str(), &a) != 0) return false;
  if (HostStat(HostPath(second).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
