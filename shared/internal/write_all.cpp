// The one loop that hands bytes to the host until all of them are written.
#include "write_all.h"

#include <cerrno>

#include "host_calls.h"

namespace {

int WriteEvery(int descriptor, const char* bytes, size_t count, int64_t offset, bool positioned) {
  while (count > 0) {
    ssize_t written = positioned ? HostPwrite(descriptor, bytes, count, offset) : HostWrite(descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    bytes += written;
    count -= static_cast<size_t>(written);
    offset += written;
  }
  return 0;
}

}  // namespace

int WriteAll(int descriptor, const char* bytes, size_t count) { return WriteEvery(descriptor, bytes, count, 0, false); }

int WriteAllAt(int descriptor, const char* bytes, size_t count, int64_t offset) {
  return WriteEvery(descriptor, bytes, count, offset, true);
}
