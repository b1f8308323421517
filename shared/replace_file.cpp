// Replacing a file in one step, so that a program rewriting a file the user
// keeps (a configuration) never leaves it missing or half-written: the new
// content is written completely under another name beside the file that is
// replaced, then moved over it with the host's atomic rename.
#include "replace_file.h"

#include <cerrno>
#include <string>

#include "dos_errors.h"
#include "file_sites.h"
#include "files.h"
#include "host_calls.h"
#include "host_entries.h"
#include "host_error.h"
#include "program.h"

namespace {

// More links in a row than any sane setup has: the chain goes round.
constexpr int mostLinksFollowed = 40;

// The text of the link at `path`, made a path from where the program runs.
Text LinkDestination(const std::string& path) {
  char text[4096];
  ssize_t length = HostReadLink(path.c_str(), text, sizeof text);
  if (length < 0) HostFailure(errno, HostAction::Read, siteLinkRead);
  if (static_cast<size_t>(length) >= sizeof text) RunError(errorBadFileName, siteLinkTooLong);
  Text destination(text, static_cast<size_t>(length));
  if (destination.empty() || destination.front() == '/') return destination;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? destination : path.substr(0, slash + 1) + destination;
}

}  // namespace

ReplaceTarget ReplaceTargetOf(const Text& name) {
  CheckSignals();
  if (!IsUsableFileName(name)) RunError(errorBadFileName, siteTargetBadName);
  ReplaceTarget target;
  target.file = name;
  for (int followed = 0;; ++followed) {
    std::string path = HostPath(target.file);
    struct stat facts {};
    if (HostLstat(path.c_str(), &facts) != 0) {
      // Anything but "nothing there" would make an existing file look new.
      if (errno != ENOENT && errno != ENOTDIR) HostFailure(errno, HostAction::Open, siteTargetLook);
      target.kind = NameKind::Missing;
      return target;
    }
    target.kind = FactsOfEntry(facts).kind;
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
  if (!IsUsableFileName(source) || !IsUsableFileName(target)) RunError(errorBadFileName, siteReplaceBadName);
  std::string from = HostPath(source);
  std::string to = HostPath(target);
  if (HostRename(from.c_str(), to.c_str()) != 0) {
    // The source is known to exist here, so a missing entry is the target's folder.
    if (errno == ENOENT) RunError(errorPathNotFound, siteReplaceNoFolder);
    HostFailure(errno, HostAction::Change, siteReplaceHost);
  }
  return SyncFolderEntries(FolderOfPath(to));
}
