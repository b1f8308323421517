// Write permission looked at on the host, without opening for writing: the
// permission bits as DOS's read-only attribute (no write bit at all is
// read-only even for the superuser, whom the host would let write), then
// the host's own verdict for this user through access(2).
#include "write_access.h"

#include <cerrno>
#include <string>

#include "dos_errors.h"
#include "file_sites.h"
#include "files.h"
#include "host_calls.h"
#include "host_error.h"

namespace {

// The host folder that holds the host path ("." for a bare name).
std::string HostFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return HostStat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A refusal of access(2) as a WriteAccess; any other host failure ends the run.
WriteAccess RefusedAccess(int hostError, WriteAccess permissionRefused) {
  switch (hostError) {
    case EROFS: return WriteAccess::ReadOnlyDisk;
    case EACCES:
    case EPERM:
    case ETXTBSY: return permissionRefused;
    case ENOENT:
    case ENOTDIR: return WriteAccess::MissingFolder;
    default: HostFailure(hostError, HostAction::Open, siteAccessAsk);
  }
}

}  // namespace

WriteAccess FileWriteAccess(const Text& name) {
  std::string path = HostPath(name);
  struct stat info;
  if (HostStat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return NewFileAccess(name);
    if (errno == ENOTDIR) return WriteAccess::MissingFolder;
    HostFailure(errno, HostAction::Open, siteAccessLook, name);
  }
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return WriteAccess::ReadOnlyFile;
  if (HostAccess(path.c_str(), W_OK) != 0) return RefusedAccess(errno, WriteAccess::ReadOnlyFile);
  return WriteAccess::Allowed;
}

WriteAccess NewFileAccess(const Text& name) {
  std::string folder = HostFolderOf(HostPath(name));
  struct stat info;
  if (HostStat(folder.c_str(), &info) != 0) return RefusedAccess(errno, WriteAccess::ReadOnlyFolder);
  if (!S_ISDIR(info.st_mode)) return WriteAccess::MissingFolder;
  // A new entry needs write and search permission on the folder.
  if (HostAccess(folder.c_str(), W_OK | X_OK) != 0) return RefusedAccess(errno, WriteAccess::ReadOnlyFolder);
  return WriteAccess::Allowed;
}

int WriteAccessError(WriteAccess access) {
  switch (access) {
    case WriteAccess::Allowed: return 0;
    case WriteAccess::ReadOnlyFile: return errorFileAccess;
    case WriteAccess::ReadOnlyDisk:
    case WriteAccess::ReadOnlyFolder: return errorPermissionDenied;
    case WriteAccess::MissingFolder: return errorPathNotFound;
  }
  return errorDeviceIo;
}

Text MissingFolder(const Text& name) {
  std::string path = HostFolderOf(HostPath(name));
  if (IsFolder(path)) return Text();
  // Up the path to the last folder that is there; the one below it is the
  // first that is missing.
  std::string missing = path;
  for (std::string up = HostFolderOf(missing); up != missing && !IsFolder(up); up = HostFolderOf(missing)) {
    missing = up;
    if (missing == "." || missing == "/") break;
  }
  return missing;
}
