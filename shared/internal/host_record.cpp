// The record of a run's changing host calls (host_record.h), written with
// the host's own calls so that it neither counts nor fails under a plan.
#include "host_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

// Turns each reported host call into one tab-separated line, appended to the record while one is
// open. The Record functions take the lock first, then ask Recording or Known whether the call
// belongs in the record, and hand the finished line to Put. Calls on a descriptor count only
// between its RecordOpen and its RecordClose, while renames, links and unlinks go by path alone.
// All of them share one recorder, whose output is chosen by the environment at first use or by
// RecordHostCallsTo.
struct Recorder {
  bool settingRead = false;
  int fd = -1;
  std::set<int> known;  // descriptors opened through the seam
};

Recorder recorder;
// Threads that read files (`vexlo --check`) record through it at once; a
// record call that makes another takes the lock again.
std::recursive_mutex recorderLock;

// The environment is read once. If it names no file, or the file cannot be opened, fd stays -1 and
// later calls record nothing.
bool Recording() {
  if (!recorder.settingRead) {
    recorder.settingRead = true;
    const char* path = std::getenv("HOST_RECORD");
    if (path != nullptr && *path != '\0') {
      recorder.fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
  }
  return recorder.fd >= 0;
}

// With /tmp as the current folder, "a.txt" becomes "/tmp/a.txt". If the folder cannot be found
// out, the path stays as given.
std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

std::string Hex(const void* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  // Unsigned, because a negative char would shift to a negative index into digits.
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    text += digits[at[i] >> 4];
    text += digits[at[i] & 15];
  }
  return text;
}

// Loops because write may take only part of the line; an error abandons the rest. The caller's
// errno is restored after the writes.
void Put(std::string line) {
  int error = errno;
  line += '\n';
  size_t done = 0;
  while (done < line.size()) {
    ssize_t put = write(recorder.fd, line.data() + done, line.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  errno = error;
}

bool Known(int fd) { return Recording() && recorder.known.count(fd) != 0; }

}  // namespace

void RecordHostCallsTo(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (recorder.fd >= 0) close(recorder.fd);
  // This also forgets the known descriptors, so files opened earlier stay out of the new record.
  recorder = Recorder{};
  // Keeps Recording from reading the environment and replacing this choice.
  recorder.settingRead = true;
  if (*path != '\0') recorder.fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void RecordOpen(int fd, int flags, const char* path) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (!Recording() || fd < 0) return;
  recorder.known.insert(fd);
  Put("open\t" + std::to_string(fd) + "\t" + std::to_string(flags) + "\t" + Absolute(path));
}

void RecordWrite(int fd, const void* bytes, size_t count, off_t offset) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (!Known(fd) || count == 0) return;
  Put("write\t" + std::to_string(fd) + "\t" + std::to_string(offset) + "\t" + Hex(bytes, count));
}

void RecordWriteHere(int fd, const void* bytes, size_t count) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (!Known(fd)) return;
  int error = errno;
  off_t end = lseek(fd, 0, SEEK_CUR);
  errno = error;
  // The position is already past the bytes: 10 bytes ending at 110 are recorded at offset 100. A
  // failed lseek gives -1 and records nothing.
  if (end >= static_cast<off_t>(count)) RecordWrite(fd, bytes, count, end - static_cast<off_t>(count));
}

void RecordCopied(int in, int out, size_t count) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (!Known(out) || count == 0) return;
  int error = errno;
  auto length = static_cast<off_t>(count);
  off_t from = lseek(in, 0, SEEK_CUR) - length;
  off_t to = lseek(out, 0, SEEK_CUR) - length;
  std::string bytes(count, '\0');
  // pread leaves the position of `in` where the copy put it. A short or failed read records
  // nothing.
  ssize_t got = from >= 0 && to >= 0 ? pread(in, bytes.data(), count, from) : -1;
  errno = error;
  if (got == static_cast<ssize_t>(count)) RecordWrite(out, bytes.data(), count, to);
}

void RecordTruncate(int fd, off_t length) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (Known(fd)) Put("truncate\t" + std::to_string(fd) + "\t" + std::to_string(length));
}

void RecordSync(int fd) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (Known(fd)) Put("sync\t" + std::to_string(fd));
}

void RecordClose(int fd) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (!Known(fd)) return;
  // The host may reuse the number for a descriptor that was not opened through the seam.
  recorder.known.erase(fd);
  Put("close\t" + std::to_string(fd));
}

void RecordRename(const char* from, const char* to) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (Recording()) Put("rename\t" + Absolute(from) + "\t" + Absolute(to));
}

void RecordLink(const char* from, const char* to) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (Recording()) Put("link\t" + Absolute(from) + "\t" + Absolute(to));
}

void RecordUnlink(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(recorderLock);
  if (Recording()) Put("unlink\t" + Absolute(path));
}
