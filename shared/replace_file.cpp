// Replacing a file in one step, so that a program rewriting a file the user
// keeps (a configuration) never leaves it missing or half-written: the new
// content is written completely under another name first, then moved over
// the old file with the host's atomic rename.
#include <cerrno>
#include <string>

#include "files.h"
#include "host_calls.h"
#include "program.h"

namespace {

// The source is known to exist when this is asked, so a missing entry is the
// target's folder.
int DosErrorOfRename(int hostError) {
  switch (hostError) {
    case ENOENT:
    case ENOTDIR: return 76;
    case EACCES:
    case EISDIR:
    case ELOOP: return 75;
    case ENOTEMPTY:
    case EEXIST: return 58;
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return 70;
    case EXDEV: return 74;
    case ENOSPC:
    case EDQUOT: return 61;
    case ENAMETOOLONG: return 64;
    default: return 57;
  }
}

// Pushes the file's bytes to the disk, so that a crash right after the rename
// cannot leave the target with the new name but without its content.
void SyncPath(const std::string& path, int flags) {
  int fd = HostOpen(path.c_str(), flags);
  if (fd < 0) return;
  HostFsync(fd);
  HostClose(fd);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool UsableName(const Text& name) {
  return !name.empty() && name.find('\0') == Text::npos && !HasWildcards(name);
}

}  // namespace

void ReplaceFile(const Text& source, const Text& target) {
  CheckSignals();
  if (!UsableName(source) || !UsableName(target)) RunError(64);
  std::string from = HostPath(source);
  std::string to = HostPath(target);

  struct stat sourceFacts{};
  if (HostStat(from.c_str(), &sourceFacts) != 0) RunError(53);
  if (!S_ISREG(sourceFacts.st_mode)) RunError(75);

  struct stat targetFacts{};
  if (HostStat(to.c_str(), &targetFacts) == 0) {
    if (S_ISDIR(targetFacts.st_mode)) RunError(75);
    // The replacement may not overrule a write protection that a plain
    // rewrite of the file would meet.
    if (access(to.c_str(), W_OK) != 0) RunError(75);
    // The new content keeps the old file's permissions.
    chmod(from.c_str(), targetFacts.st_mode & 07777);
  }

  SyncPath(from, O_RDONLY);
  if (HostRename(from.c_str(), to.c_str()) != 0) RunError(DosErrorOfRename(errno));
  SyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY);
}
