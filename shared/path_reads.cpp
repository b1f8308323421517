// Linux paths read from several threads: each call works on its own
// descriptor and keeps no state of the layer's, so any thread may make it.
#include "path_reads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "clock.h"
#include "host_calls.h"
#include "write_all.h"

namespace {

// Link can come out only for a mode taken with lstat; Missing and Unreadable are set by LookAtPath
// itself, when there is no mode to judge.
PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::Plain;
  if (S_ISDIR(mode)) return PathKind::Folder;
  if (S_ISLNK(mode)) return PathKind::Link;
  return PathKind::Special;
}

constexpr int lockStepMs = 20;

// A shared lock, waited for up to waitMs. True when held, or when the file
// system keeps no locks.
bool SharedLock(int descriptor, int waitMs, int& hostError) {
  // Tries first and sleeps after, so waitMs 0 still makes one attempt. With waitMs 50 the tries
  // come at 0, 20, 40 and 60 ms of counted pauses, and the last one gives up. An interrupted call
  // is repeated without counting as waiting.
  for (int waited = 0;;) {
    if (HostFlock(descriptor, LOCK_SH | LOCK_NB) == 0) return true;
    int failure = errno;
    if (failure == EINTR) continue;
    if (failure == ENOLCK || failure == EOPNOTSUPP || failure == EINVAL) return true;
    if (failure != EWOULDBLOCK) {
      hostError = failure;
      return false;
    }
    if (waited >= waitMs) {
      hostError = EWOULDBLOCK;
      return false;
    }
    PauseMilliseconds(lockStepMs);
    waited += lockStepMs;
  }
}

}  // namespace

PathLook LookAtPath(const std::string& path) {
  PathLook look;
  struct stat info;
  if (HostLstat(path.c_str(), &info) != 0) {
    look.hostError = errno;
    // ENOTDIR means a place before the last is not a folder, so nothing can exist under it.
    look.kind = errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    return look;
  }
  look.kind = KindOf(info.st_mode);
  look.size = info.st_size;
  look.device = info.st_dev;
  look.inode = info.st_ino;
  return look;
}

bool FolderEntryNames(const std::string& path, std::vector<std::string>& names, int& hostError) {
  names.clear();
  DIR* folder = HostOpenDir(path.c_str());
  if (folder == nullptr) {
    hostError = errno;
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  // Kept before closedir, which may change errno. On a failure the names gathered so far stay in
  // the list, unsorted.
  int failure = errno;
  closedir(folder);
  if (failure != 0) {
    hostError = failure;
    return false;
  }
  std::sort(names.begin(), names.end());  // std::string compares as unsigned bytes
  return true;
}

PathOpen OpenPathForReading(const std::string& path, int waitMs, PathFile& file, int& hostError) {
  // O_NONBLOCK: a pipe is refused below, never waited for.
  int descriptor = HostOpen(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    hostError = errno;
    if (errno == ELOOP) return PathOpen::Link;
    return PathOpen::Refused;
  }
  struct stat info;
  if (HostFstat(descriptor, &info) != 0) {
    hostError = errno;
    HostClose(descriptor);
    return PathOpen::Refused;
  }
  // Judged on the open descriptor, so the answer holds for the very file that would be read, even
  // if the path is renamed meanwhile.
  if (!S_ISREG(info.st_mode)) {
    HostClose(descriptor);
    return PathOpen::NotPlain;
  }
  if (!SharedLock(descriptor, waitMs, hostError)) {
    HostClose(descriptor);
    // Tests hostError, not errno, which HostClose may have changed.
    return hostError == EWOULDBLOCK ? PathOpen::Busy : PathOpen::Refused;
  }
  // The descriptor now belongs to the caller, until ClosePathFile.
  file.descriptor = descriptor;
  file.length = info.st_size;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  return PathOpen::Opened;
}

int64_t ReadPathFile(const PathFile& file, int64_t offset, unsigned char* into, int64_t count, int& hostError) {
  int64_t got = 0;
  while (got < count) {
    // Each read names its own offset, so no shared file position moves. After 60 of 100 bytes, the
    // next call asks for 40 at offset + 60.
    ssize_t n = HostPread(file.descriptor, into + got, static_cast<size_t>(count - got), offset + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      hostError = errno;
      return -1;
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

void ClosePathFile(PathFile& file) {
  if (file.descriptor >= 0) HostClose(file.descriptor);
  // Makes a second close do nothing, rather than close a number since given to another file.
  file.descriptor = -1;
}

Text HostErrorWords(int hostError) { return Text(std::strerror(hostError)); }

int WriteStandardOutput(const std::string& bytes) { return WriteAll(1, bytes.data(), bytes.size()); }

int WriteStandardError(const std::string& bytes) { return WriteAll(2, bytes.data(), bytes.size()); }

bool StandardErrorIsTerminal() { return isatty(2) == 1; }
