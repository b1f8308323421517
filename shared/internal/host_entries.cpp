// Folders and entries as the host reports them.
#include "host_entries.h"

#include <cerrno>

#include "dos_errors.h"
#include "host_calls.h"
#include "host_error.h"

// Turns what the host knows about a name into the platform's terms: a path is cut to its folder, a
// stat result becomes facts, and errors from a sync, a link or a mode change become a verdict the
// caller can act on. Nothing is kept between calls.
std::string FolderOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

NameFacts FactsOfEntry(const struct stat& info) {
  NameFacts facts;
  if (S_ISREG(info.st_mode)) {
    facts.kind = NameKind::Plain;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = NameKind::Folder;
  } else if (S_ISLNK(info.st_mode)) {
    // Seen only when the facts come from lstat or the like; stat follows the link and reports its
    // target.
    facts.kind = NameKind::Link;
  } else {
    facts.kind = NameKind::Special;
  }
  facts.size = static_cast<int64_t>(info.st_size);
  facts.linkCount = static_cast<int64_t>(info.st_nlink);
  facts.device = static_cast<uint64_t>(info.st_dev);
  facts.inode = static_cast<uint64_t>(info.st_ino);
  return facts;
}

int SyncFolderEntries(const std::string& folder) {
  int fd = HostOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? errorPathNotFound : ErrorNumberFor(errno, HostAction::Write);
  int failure = HostFsync(fd) == 0 ? 0 : errno;
  // The first error wins: a failed close counts only when the sync succeeded. Each errno is copied
  // at once, since the next call may overwrite it.
  if (HostClose(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 || failure == EINVAL || failure == EROFS) return 0;
  return ErrorNumberFor(failure, HostAction::Write);
}

bool IsLinkRefusal(int hostError) {
  return hostError == EPERM || hostError == EMLINK || hostError == ENOTSUP || hostError == EOPNOTSUPP ||
         hostError == EXDEV || hostError == ENOSYS;
}

int GiveModeBits(int descriptor, mode_t mode) {
  if (HostFchmod(descriptor, mode) == 0) return 0;
  const int failure = errno;
  const bool refused = failure == ENOSYS || failure == ENOTSUP || failure == EOPNOTSUPP || failure == EPERM;
  return refused ? 0 : failure;
}
