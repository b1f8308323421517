// Replacing a file in one step, so that a program rewriting a file the user
// keeps (a configuration) never leaves it missing or half-written: the new
// content is written completely under another name beside the file that is
// replaced, then moved over it with the host's atomic rename.
#include "replace_file.h"

#include <cerrno>
#include <string>

#include "dos_errors.h"
#include "files.h"
#include "host_calls.h"
#include "host_error.h"
#include "program.h"

namespace {

// More links in a row than any sane setup has: the chain goes round.
constexpr int mostLinksFollowed = 40;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Forces the folder's entries to the disk; the DOS error number when the
// host cannot confirm them, else 0.
int SyncedFolder(const std::string& folder) {
  int fd = HostOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorNumberFor(errno, HostAction::Write);
  int failure = HostFsync(fd) == 0 ? 0 : errno;
  if (HostClose(fd) != 0 && failure == 0) failure = errno;
  // Some file systems cannot sync a folder at all; that is not a lost write.
  if (failure == 0 || failure == EINVAL || failure == EROFS) return 0;
  return ErrorNumberFor(failure, HostAction::Write);
}

bool UsableName(const Text& name) {
  return !name.empty() && name.find('\0') == Text::npos && !HasWildcards(name);
}

NameKind KindOf(const struct stat& facts) {
  if (S_ISREG(facts.st_mode)) return NameKind::Plain;
  if (S_ISDIR(facts.st_mode)) return NameKind::Folder;
  if (S_ISLNK(facts.st_mode)) return NameKind::Link;
  return NameKind::Special;
}

// The text of the link at `path`, made a path from where the program runs.
Text LinkDestination(const std::string& path) {
  char text[4096];
  ssize_t length = HostReadLink(path.c_str(), text, sizeof text);
  if (length < 0) HostFailure(errno, HostAction::Read);
  if (static_cast<size_t>(length) >= sizeof text) RunError(errorBadFileName);
  Text destination(text, static_cast<size_t>(length));
  if (destination.empty() || destination.front() == '/') return destination;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? destination : path.substr(0, slash + 1) + destination;
}

}  // namespace

ReplaceTarget ReplaceTargetOf(const Text& name) {
  CheckSignals();
  if (!UsableName(name)) RunError(errorBadFileName);
  ReplaceTarget target;
  target.file = name;
  for (int followed = 0;; ++followed) {
    std::string path = HostPath(target.file);
    struct stat facts{};
    if (HostLstat(path.c_str(), &facts) != 0) {
      // Anything but "nothing there" would make an existing file look new.
      if (errno != ENOENT && errno != ENOTDIR) HostFailure(errno, HostAction::Open);
      target.kind = NameKind::Missing;
      return target;
    }
    target.kind = KindOf(facts);
    if (target.kind != NameKind::Link || followed == mostLinksFollowed) return target;
    target.file = LinkDestination(path);
    target.throughLink = true;
    if (target.file.empty()) {
      target.kind = NameKind::Missing;
      return target;
    }
  }
}

int ReplaceFile(const Text& source, const Text& target) {
  CheckSignals();
  if (!UsableName(source) || !UsableName(target)) RunError(errorBadFileName);
  std::string from = HostPath(source);
  std::string to = HostPath(target);
  if (HostRename(from.c_str(), to.c_str()) != 0) {
    // The source is known to exist here, so a missing entry is the target's folder.
    if (errno == ENOENT) RunError(errorPathNotFound);
    HostFailure(errno, HostAction::Change);
  }
  return SyncedFolder(FolderOf(to));
}
