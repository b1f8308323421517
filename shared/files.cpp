// The files layer's operations, as the programs call them (files.h): file
// numbers, the open modes, reads and writes, the directory search, deleting
// and renaming, locks and the facts of a name. The names are resolved in
// dos_names, the open files kept in open_files.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "clock.h"
#include "dos_errors.h"
#include "dos_names.h"
#include "file_sites.h"
#include "host_calls.h"
#include "host_entries.h"
#include "host_error.h"
#include "open_files.h"
#include "program.h"

namespace {

Found lastFound;

}  // namespace

bool IsUsableFileName(const Text& name) { return !name.empty() && !HasNul(name) && !HasWildcards(name); }

int FreeFileNumber() {
  CheckSignals();
  for (int f = firstFileNumber; f <= lastFileNumber; ++f) {
    if (!files[f].open) return f;
  }
  RunError(errorTooManyFiles, siteTooManyFiles);
}

void OpenFile(int f, const Text& name, FileMode mode, int recordLength) {
  OpenChecked(f, name, mode, recordLength, OpenWay::CreateOrOpen);
}

bool OpenExistingFile(int f, const Text& name, FileMode mode, int recordLength) {
  return OpenChecked(f, name, mode, recordLength, OpenWay::ExistingOnly);
}

void OpenFileNoLink(int f, const Text& name, FileMode mode, int recordLength) {
  // Two runs may make the file at the same moment: the one that finds it
  // made opens it as it is, still never through a link.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (OpenChecked(f, name, mode, recordLength, OpenWay::ExistingNoLink)) return;
    try {
      OpenChecked(f, name, mode, recordLength, OpenWay::CreateOnly);
      return;
    } catch (const RunFailure& failure) {
      if (failure.errorNumber != errorFileExists || attempt > 0) throw;
    }
  }
}

void OpenNewFile(int f, const Text& name, FileMode mode, int recordLength) {
  OpenChecked(f, name, mode, recordLength, OpenWay::CreateOnly);
}

void CloseFile(int f) {
  CheckSignals();
  if (f < firstFileNumber || f > lastFileNumber) RunError(errorBadFileNumber, siteCloseNumber);
  if (!files[f].open) return;  // closing a closed number is harmless, as in DOS
  Text name = files[f].name;
  int failure = CloseEntry(files[f]);
  if (failure != 0) HostFailure(failure, HostAction::Write, siteCloseHost, name);
}

void CloseAllFiles() {
  int failure = 0;
  Text failedName;
  for (int f = firstFileNumber; f <= lastFileNumber; ++f) {
    if (!files[f].open) continue;
    Text name = files[f].name;
    int closing = CloseEntry(files[f]);
    if (failure == 0 && closing != 0) failure = closing, failedName = name;
  }
  // Lines that never reached the disk are a failure, not a normal end.
  if (failure != 0) HostFailure(failure, HostAction::Write, siteCloseAllHost, failedName);
}

Text ReadBytes(int f, int64_t n) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Binary);
  if (n < 0) RunError(errorBadArgument, siteReadBytesCount);
  // A huge count is read piece by piece, so that memory follows what the
  // file holds rather than what was asked for.
  Text bytes;
  int64_t got = 0;
  while (got < n) {
    int64_t piece = std::min(n - got, largestWindow);
    bytes.resize(got + piece);
    int64_t read = ReadAt(entry, bytes.data() + got, piece, entry.position + got);
    got += read;
    if (read < piece) break;
  }
  bytes.resize(got);
  entry.position += got;
  entry.atEnd = got < n;
  return bytes;
}

int64_t ReadBytesInto(int f, char* buffer, int64_t n) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Binary);
  if (n < 0) RunError(errorBadArgument, siteReadBytesIntoCount);
  int64_t got = ReadAt(entry, buffer, n, entry.position);
  entry.position += got;
  entry.atEnd = got < n;
  return got;
}

void WriteBytes(int f, const Text& bytes) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Binary);
  WriteAt(entry, bytes.data(), static_cast<int64_t>(bytes.size()), entry.position);
  entry.position += static_cast<int64_t>(bytes.size());
}

void SetPosition(int f, int64_t p) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Random);
  if (entry.mode == FileMode::Binary) {
    if (p < 0) RunError(errorBadRecordNumber, sitePositionBinary);
    entry.position = p;
  } else {
    if (p < 1 || p - 1 > std::numeric_limits<int64_t>::max() / entry.recordLength)
      RunError(errorBadRecordNumber, sitePositionRecord);
    entry.position = (p - 1) * entry.recordLength;
  }
  entry.atEnd = false;
}

int64_t FilePosition(int f) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  if (entry.mode == FileMode::Random) return entry.position / entry.recordLength + 1;
  return entry.position;
}

int64_t FileLength(int f) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  int failure = FlushPendingText(entry);
  if (failure != 0) HostFailure(failure, HostAction::Write, siteLengthFlush, entry.name);
  struct stat info;
  if (HostFstat(entry.descriptor, &info) != 0) HostFailure(errno, HostAction::Read, siteLengthHost);
  return static_cast<int64_t>(info.st_size);
}

bool AtEnd(int f) {
  CheckSignals();
  return EntryInMode(f, FileMode::Binary, FileMode::Random).atEnd;
}

void SetFileLength(int f, int64_t length) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Random);
  if (length < 0) RunError(errorBadRecordNumber, siteSetLengthNegative);
  if (!entry.canWrite) RunError(errorFileAccess, siteSetLengthReadOnly, ReadOnlySentence(entry.name));
  int result;
  do {
    result = HostFtruncate(entry.descriptor, length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) HostFailure(errno == EINVAL ? EFBIG : errno, HostAction::Write, siteSetLengthHost, entry.name);
  ClipBuffers(entry, length);
}

void FlushFile(int f) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  int failure = FlushPendingText(entry);
  if (failure != 0) HostFailure(failure, HostAction::Write, siteFlushText, entry.name);
  if (!entry.canWrite) return;
  if (HostFsync(entry.descriptor) != 0) HostFailure(errno, HostAction::Write, siteFlushSync, entry.name);
}

Text ReadRecord(int f, int64_t r) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Random, FileMode::Random);
  if (r < 1 || r - 1 > std::numeric_limits<int64_t>::max() / entry.recordLength - 1)
    RunError(errorBadRecordNumber, siteReadRecordNumber);
  Text record(entry.recordLength, '\0');
  int64_t offset = (r - 1) * entry.recordLength;
  int64_t got = ReadAt(entry, record.data(), entry.recordLength, offset);
  entry.position = offset + entry.recordLength;
  entry.atEnd = got < entry.recordLength;
  return record;
}

void WriteRecord(int f, int64_t r, const Text& record) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Random, FileMode::Random);
  if (r < 1 || r - 1 > std::numeric_limits<int64_t>::max() / entry.recordLength - 1)
    RunError(errorBadRecordNumber, siteWriteRecordNumber);
  // A record longer than the file's record length would be cut: refuse it
  // rather than lose bytes; a shorter one is padded with zeros.
  if (static_cast<int64_t>(record.size()) > entry.recordLength) RunError(errorBadArgument, siteWriteRecordLength);
  Text full = record;
  full.resize(entry.recordLength, '\0');
  int64_t offset = (r - 1) * entry.recordLength;
  WriteAt(entry, full.data(), entry.recordLength, offset);
  entry.position = offset + entry.recordLength;
}

void WriteText(int f, const Text& text) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Output, FileMode::Append);
  entry.pendingText += text;
  entry.position += static_cast<int64_t>(text.size());
  if (entry.pendingText.size() >= textPieceSize) {
    int failure = FlushPendingText(entry);
    if (failure != 0) HostFailure(failure, HostAction::Write, siteWriteTextHost, entry.name);
  }
}

void WriteLineEnd(int f) { WriteText(f, "\r\n"); }

void DeleteFiles(const Text& pattern) {
  CheckSignals();
  if (pattern.empty() || HasNul(pattern)) RunError(errorBadFileName, siteDeleteBadName);
  DosName split = SplitDosName(pattern);
  if (!split.folderFound || !IsDirectory(split.folder.empty() ? "." : split.folder))
    RunError(errorPathNotFound, siteDeleteNoFolder, MissingFolderSentence(pattern));
  std::vector<Found> matches = SearchDirectory(pattern, 0, std::numeric_limits<size_t>::max());
  if (matches.empty()) RunError(errorFileNotFound, siteDeleteNoMatch);
  for (const Found& found : matches) {
    if (HostUnlink(found.path.c_str()) != 0 && errno != ENOENT) HostFailure(errno, HostAction::Change, siteDeleteHost);
    ForgetResolvedPath(found.path);
  }
}

void RenameFile(const Text& oldName, const Text& newName) {
  auto [from, target] = CheckedRenameNames(oldName, newName);
  // A file whose name differs only in case is the same DOS name.
  std::string existing = ResolveName(newName);
  if (EntryExists(existing)) {
    struct stat a, b;
    bool sameFile =
        LookAt(from, a, false) && LookAt(existing, b, false) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (!sameFile) RunError(errorFileExists, siteRenameTaken);
  }
  std::string to = JoinPath(target.folder, target.last);
  if (HostRenameNoReplace(from.c_str(), to.c_str()) == 0) {
    RememberRename(from, newName, to);
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) HostFailure(errno, HostAction::Change, siteRenameHost);
  // Without an atomic "no replace": a hard link fails when the name is
  // taken, so no existing file is ever overwritten.
  if (HostLink(from.c_str(), to.c_str()) != 0) {
    // Nor hard links (FAT, exFAT, shares): the name was looked at above and
    // found free; the programs rename only names they hold the lock for, so
    // a plain rename is what the file system offers.
    if (!IsLinkRefusal(errno)) HostFailure(errno, HostAction::Change, siteRenameLink);
    if (EntryExists(to)) RunError(errorFileExists, siteRenameTakenMeanwhile);
    if (HostRename(from.c_str(), to.c_str()) != 0) HostFailure(errno, HostAction::Change, siteRenamePlain);
    RememberRename(from, newName, to);
    return;
  }
  if (HostUnlink(from.c_str()) != 0) {
    int failure = errno;
    HostUnlink(to.c_str());
    HostFailure(failure, HostAction::Change, siteRenameUnlink);
  }
  RememberRename(from, newName, to);
}

std::string HostPath(const Text& name) { return ResolveName(name); }

bool FindFirst(const Text& name, int attributes) {
  CheckSignals();
  std::vector<Found> matches = SearchDirectory(name, attributes, 1);
  lastFound = matches.empty() ? Found{} : matches.front();
  return !matches.empty();
}

int64_t FoundSize() { return lastFound.size; }

int FoundAttributes() { return lastFound.attributes; }

bool FileExists(const Text& name) { return FindFirst(name, attributeDirectory); }

Text FirstMatchName(const Text& pattern) {
  CheckSignals();
  std::vector<Found> matches = SearchDirectory(pattern, 0, 1);
  return matches.empty() ? Text() : matches.front().entryName;
}

void SyncFolder(const Text& name) {
  CheckSignals();
  CheckUsableName(name);
  int failure = SyncFolderEntries(FolderOfPath(ResolveName(name)));
  if (failure != 0) RunError(failure, siteSyncFolder);
}

void MoveOver(const Text& oldName, const Text& newName) {
  auto [from, target] = CheckedRenameNames(oldName, newName);
  // The entry that answers to the name now, in whatever spelling, is the one replaced.
  std::string to = ResolveName(newName);
  if (HostRename(from.c_str(), to.c_str()) != 0) {
    // A folder in the way is no file to replace.
    HostFailure(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST ? EISDIR : errno, HostAction::Change,
                siteMoveOverHost, newName);
  }
  RememberRename(from, newName, to);
}

bool TryLockFile(int f, int waitMs) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  constexpr int stepMs = 20;
  for (int waited = 0;; waited += stepMs) {
    if (HostFlock(entry.descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    int failure = errno;
    if (failure == EINTR) {
      CheckSignals();
      continue;
    }
    // A file system without locks: the run goes on unguarded rather than not at all.
    if (failure == ENOLCK || failure == EOPNOTSUPP || failure == EINVAL) return true;
    if (failure != EWOULDBLOCK) HostFailure(failure, HostAction::Open, siteLockHost);
    if (waited >= waitMs) return false;
    PauseMilliseconds(stepMs);
    CheckSignals();
  }
}

bool IsStillNamed(int f, const Text& name) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  if (!IsUsableFileName(name)) return false;
  struct stat info;
  if (!LookAt(ResolveName(name), info, true)) return false;
  return info.st_dev == entry.device && info.st_ino == entry.inode;
}

Text NameOnDisk(const Text& name) {
  CheckSignals();
  if (!IsUsableFileName(name)) return Text();
  std::string path = ResolveName(name);
  if (!EntryExists(path)) return Text();
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  // A file system without case (FAT, exFAT) answers to every spelling: the
  // name is then the one its folder lists.
  std::vector<std::string> listed = FolderEntries(slash == std::string::npos ? "" : path.substr(0, slash + 1));
  if (std::find(listed.begin(), listed.end(), last) != listed.end()) return last;
  for (const std::string& entry : listed) {
    if (SameIgnoringCase(entry, last)) return entry;
  }
  return last;
}

NameFacts FactsOfName(const Text& name, bool followLink) {
  CheckSignals();
  NameFacts facts;
  if (!IsUsableFileName(name)) return facts;
  std::string path = ResolveName(name);
  struct stat info;
  if (!LookAt(path, info, followLink)) return facts;
  return FactsOfEntry(info);
}
