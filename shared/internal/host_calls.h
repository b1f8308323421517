// Every call the platform makes to the host's file system goes through here,
// so that a test build can fail any one of them, or stop the process at it as
// kill -9 would, and show that no file is ever left damaged.
//
// The product is built without HOST_FAULTS: each wrapper is then the host
// call itself, inline, at no cost. The test build of the programs defines
// HOST_FAULTS and reads its plan from the setting HOST_FAULT (see
// host_faults.h), and records the calls that change the disk where the
// setting HOST_RECORD asks for it (host_record.h). Only the platform
// includes this header.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef HOST_FAULTS
#include "host_faults.h"
#else
inline bool HostCallRefused(const char*) { return false; }
inline bool HostCallSkipped() { return false; }
#endif
#include "host_record.h"

inline int HostOpen(const char* path, int flags, mode_t mode = 0) {
  if (HostCallRefused("open")) return -1;
  int fd = open(path, flags, mode);
  RecordOpen(fd, flags, path);
  return fd;
}

inline int HostClose(int fd) {
  if (HostCallRefused("close")) {
    // The descriptor is gone either way, as after a real failed close.
    int failure = errno;
    close(fd);
    errno = failure;
    RecordClose(fd);
    return -1;
  }
  RecordClose(fd);
  return close(fd);
}

inline ssize_t HostPread(int fd, void* into, size_t count, off_t offset) {
  if (HostCallRefused("pread")) return -1;
  return pread(fd, into, count, offset);
}

inline ssize_t HostPwrite(int fd, const void* bytes, size_t count, off_t offset) {
  if (HostCallRefused("pwrite")) return -1;
  ssize_t written = pwrite(fd, bytes, count, offset);
  if (written > 0) RecordWrite(fd, bytes, static_cast<size_t>(written), offset);
  return written;
}

inline ssize_t HostWrite(int fd, const void* bytes, size_t count) {
  if (HostCallRefused("write")) return -1;
  ssize_t written = write(fd, bytes, count);
  if (written > 0) RecordWriteHere(fd, bytes, static_cast<size_t>(written));
  return written;
}

inline int HostFsync(int fd) {
  if (HostCallRefused("fsync")) return -1;
  if (HostCallSkipped()) return 0;
  if (fsync(fd) != 0) return -1;
  RecordSync(fd);
  return 0;
}

inline int HostFtruncate(int fd, off_t length) {
  if (HostCallRefused("ftruncate")) return -1;
  if (ftruncate(fd, length) != 0) return -1;
  RecordTruncate(fd, length);
  return 0;
}

inline int HostFstat(int fd, struct stat* info) {
  if (HostCallRefused("fstat")) return -1;
  return fstat(fd, info);
}

inline int HostStat(const char* path, struct stat* info) {
  if (HostCallRefused("stat")) return -1;
  return stat(path, info);
}

// Whether this user may have the access `mode` asks for (W_OK, X_OK ...),
// judged by the effective ids as an open would be.
inline int HostAccess(const char* path, int mode) {
  if (HostCallRefused("access")) return -1;
  return faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

inline int HostLstat(const char* path, struct stat* info) {
  if (HostCallRefused("lstat")) return -1;
  return lstat(path, info);
}

inline int HostRename(const char* from, const char* to) {
  if (HostCallRefused("rename")) return -1;
  if (rename(from, to) != 0) return -1;
  RecordRename(from, to);
  return 0;
}

// A rename that fails with EEXIST rather than replace an existing name; -1
// with EINVAL or ENOSYS where the host cannot promise that.
inline int HostRenameNoReplace(const char* from, const char* to) {
  if (HostCallRefused("rename")) return -1;
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) return -1;
  RecordRename(from, to);
  return 0;
#else
  errno = ENOSYS;
  return -1;
#endif
}

inline int HostLink(const char* from, const char* to) {
  if (HostCallRefused("link")) return -1;
  if (link(from, to) != 0) return -1;
  RecordLink(from, to);
  return 0;
}

inline int HostUnlink(const char* path) {
  if (HostCallRefused("unlink")) return -1;
  if (unlink(path) != 0) return -1;
  RecordUnlink(path);
  return 0;
}

inline int HostFlock(int fd, int operation) {
  if (HostCallRefused("flock")) return -1;
  return flock(fd, operation);
}

inline int HostFchmod(int fd, mode_t mode) {
  if (HostCallRefused("fchmod")) return -1;
  return fchmod(fd, mode);
}

inline int HostFchown(int fd, uid_t owner, gid_t group) {
  if (HostCallRefused("fchown")) return -1;
  return fchown(fd, owner, group);
}

inline DIR* HostOpenDir(const char* path) {
  if (HostCallRefused("opendir")) return nullptr;
  return opendir(path);
}

inline ssize_t HostReadLink(const char* path, char* into, size_t size) {
  if (HostCallRefused("readlink")) return -1;
  return readlink(path, into, size);
}

// The canonical absolute path of an existing name, in storage the caller
// frees with free(); nullptr (errno set) when there is none.
inline char* HostRealPath(const char* path) {
  if (HostCallRefused("realpath")) return nullptr;
  return realpath(path, nullptr);
}

inline char* HostGetCwd(char* into, size_t size) {
  if (HostCallRefused("getcwd")) return nullptr;
  return getcwd(into, size);
}

// Copies up to `count` bytes from `in` to `out` at their positions inside
// the kernel (a clone where the file system shares blocks); -1 with ENOSYS,
// EXDEV or EINVAL where it cannot, and the caller copies by reads and writes.
inline ssize_t HostCopyFileRange(int in, int out, size_t count) {
  if (HostCallRefused("copy_file_range")) return -1;
  ssize_t moved = copy_file_range(in, nullptr, out, nullptr, count, 0);
  if (moved > 0) RecordCopied(in, out, static_cast<size_t>(moved));
  return moved;
}
