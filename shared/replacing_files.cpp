// The files of a replacement (replace_file.h): the file replaced, opened
// plain and never through a link, its owner and mode given to the new
// content, and the temporary files beside it found by pattern.
#include "replacing_files.h"

#include <cerrno>
#include <limits>

#include "dos_names.h"
#include "file_sites.h"
#include "host_calls.h"
#include "host_entries.h"
#include "host_error.h"
#include "open_files.h"
#include "program.h"

bool OpenPlainFile(int f, const Text& name, bool forWriting) {
  CheckSignals();
  FileEntry& entry = UnusedEntry(f);
  CheckUsableName(name);
  std::string path = ResolveName(name);
  // Looked at first, so that a device or pipe is never opened at all.
  struct stat facts;
  if (HostLstat(path.c_str(), &facts) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    HostFailure(errno, HostAction::Open, sitePlainLook);
  }
  if (!S_ISREG(facts.st_mode)) return false;
  int flags = (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int descriptor = HostOpen(path.c_str(), flags);
  if (descriptor < 0) {
    switch (errno) {
      // Gone, or swapped for a link or a pipe since it was looked at, or not ours to open so.
      case ENOENT:
      case ELOOP:
      case ENXIO:
      case EACCES:
      case EPERM:
      case EROFS:
      case ETXTBSY: return false;
      default: HostFailure(errno, HostAction::Open, sitePlainOpen);
    }
  }
  struct stat info;
  if (HostFstat(descriptor, &info) != 0) {
    int failure = errno;
    HostClose(descriptor);
    HostFailure(failure, HostAction::Read, sitePlainFacts);
  }
  if (!S_ISREG(info.st_mode)) {
    HostClose(descriptor);
    return false;
  }
  entry.descriptor = descriptor;
  entry.canRead = true;
  entry.canWrite = forWriting;
  StartEntry(entry, FileMode::Binary, 1, info);
  return true;
}

NameFacts FactsOfFile(int f) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  struct stat info;
  if (HostFstat(entry.descriptor, &info) != 0) HostFailure(errno, HostAction::Read, siteFactsOfFile);
  return FactsOfEntry(info);
}

bool CopyOwnerAndMode(int f, int modelF) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  FileEntry& model = OpenEntry(modelF);
  int failure = FlushPendingText(entry);
  if (failure != 0) HostFailure(failure, HostAction::Write, siteCopyFlush);
  struct stat wanted;
  struct stat now;
  if (HostFstat(model.descriptor, &wanted) != 0) HostFailure(errno, HostAction::Read, siteCopyModelFacts);
  if (HostFstat(entry.descriptor, &now) != 0) HostFailure(errno, HostAction::Read, siteCopyFacts);
  // Only a change is asked for: a run that may not give files away can still
  // keep an owner and group that are already its own.
  if (wanted.st_uid != now.st_uid || wanted.st_gid != now.st_gid) {
    if (HostFchown(entry.descriptor, wanted.st_uid, wanted.st_gid) != 0) {
      if (errno == EPERM) return false;
      HostFailure(errno, HostAction::Change, siteCopyOwner);
    }
  }
  // After the owner: a change of owner may clear the set-id bits.
  if (int failure = GiveModeBits(entry.descriptor, wanted.st_mode & 07777); failure != 0) {
    HostFailure(failure, HostAction::Change, siteCopyMode);
  }
  return true;
}

std::vector<Text> MatchingNames(const Text& pattern) {
  CheckSignals();
  std::vector<Text> names;
  for (const Found& found : SearchDirectory(pattern, 0, std::numeric_limits<size_t>::max())) {
    names.push_back(found.entryName);
  }
  return names;
}

std::vector<Text> NamesIgnoringCase(const Text& name) {
  CheckSignals();
  std::vector<Text> names;
  if (!IsUsableFileName(name)) return names;
  DosName split = SplitDosName(name);
  if (split.last.empty() || !split.folderFound) return names;
  for (const std::string& entry : FolderEntries(split.folder)) {
    if (SameIgnoringCase(entry, split.last)) names.push_back(entry);
  }
  return names;
}
