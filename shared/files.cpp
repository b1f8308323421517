// Numbered files, DOS names and the directory search on the host.
//
// A DOS name is looked up component by component: an exact match first, then
// the first entry (in byte order) that equals it ignoring ASCII case, so the
// operator's "PIC.GIF" finds "pic.gif". Names that match nothing keep the
// spelling the program holds, which is the name a new file gets.
//
// Binary and random files read through one buffer per file number, refilled
// with pread; writes go straight to the file with pwrite and patch the
// buffers of every file number open on the same file, so a read never sees
// stale bytes. Text files (output, append) collect their bytes and write them
// in large pieces; CloseFile, FlushFile and CloseAllFiles write what is left
// and report the failure there at the latest.
#include "files.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "clock.h"
#include "dos_errors.h"
#include "host_calls.h"
#include "host_entries.h"
#include "host_error.h"
#include "page_aligned.h"
#include "program.h"
#include "write_all.h"

namespace {

// ---------------------------------------------------------------- names

bool HasNul(const Text& name) { return name.find('\0') != Text::npos; }

// Two spellings of one DOS name: equal once upper-cased (ASCII letters and
// the code-page-437 letters of bytes outside UTF-8; a UTF-8 character of
// several bytes only matches itself).
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

std::string JoinPath(const std::string& base, const std::string& component) {
  std::string path = base;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(component);
  return path;
}

// A look at an entry: false when nothing is there to see (or it may not be
// looked at). A disk that cannot answer is a failure, not a missing file:
// the run would go on as if it were.
bool LookAt(const std::string& path, struct stat& info, bool followLink) {
  if ((followLink ? HostStat(path.c_str(), &info) : HostLstat(path.c_str(), &info)) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG || errno == EACCES) return false;
  HostFailure(errno, HostAction::Read);
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return LookAt(path, info, false);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return LookAt(path, info, true) && S_ISDIR(info.st_mode);
}

// The names in a folder ("" is the working folder), in byte order so that
// every lookup and search gives the same answer whatever the host's order.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = HostOpenDir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    // No such folder, or one that may be passed but not listed: no names.
    // A disk that cannot answer is no empty folder.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return names;
    HostFailure(errno, HostAction::Read);
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  int failure = errno;
  closedir(dir);
  if (failure != 0) HostFailure(failure, HostAction::Read);
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of `folder` that equals `component` ignoring case (a folder
// when `folderOnly`), first in byte order; "" when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& component, bool folderOnly) {
  for (const std::string& entry : FolderEntries(folder)) {
    if (SameIgnoringCase(entry, component) && (!folderOnly || IsDirectory(JoinPath(folder, entry)))) return entry;
  }
  return std::string();
}

struct DosName {
  std::string folder;       // host folder, "" for the working folder
  std::string last;         // the last component as the program gave it ("" when none)
  bool folderFound = true;  // false when a folder component matched nothing
};

// Splits a DOS name and resolves every folder component on the host; the
// last component is left for the caller (a name to look up or a pattern).
DosName SplitDosName(const Text& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  DosName result;
  if (!path.empty() && path.front() == '/') result.folder.push_back('/');
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // "GIFS\" names the folder itself.
  if (!components.empty() && !path.empty() && path.back() != '/') {
    result.last = components.back();
    components.pop_back();
  }
  for (const std::string& component : components) {
    std::string exact = JoinPath(result.folder, component);
    if (!result.folderFound || component == "." || component == ".." || IsDirectory(exact)) {
      result.folder = exact;
      continue;
    }
    std::string found = FindIgnoringCase(result.folder, component, true);
    if (found.empty()) {
      result.folderFound = false;
      result.folder = exact;
    } else {
      result.folder = JoinPath(result.folder, found);
    }
  }
  return result;
}

// The host name of `component` inside an already resolved folder: the exact
// entry, else the first one equal to it ignoring case, else the component
// itself (the name a new file gets). `found` says whether an entry is there.
std::string ResolveLast(const DosName& name, bool& found) {
  found = false;
  if (name.last.empty()) return name.folder.empty() ? "." : name.folder;
  std::string exact = JoinPath(name.folder, name.last);
  if (!name.folderFound) return exact;
  if (EntryExists(exact)) {
    found = true;
    return exact;
  }
  std::string entry = FindIgnoringCase(name.folder, name.last, false);
  found = !entry.empty();
  return found ? JoinPath(name.folder, entry) : exact;
}

// ---------------------------------------------------------------- the names resolved in this run
//
// A name the program gives is resolved to its entry on the host once: the
// search through its folders is made the first time, and every later step
// (the existence check, the search, each open, the CRC, the log) uses the
// entry found, after one look that it is still there. Only names that led
// to an entry are kept; a missing name is looked for afresh each time, so a
// file made since is found. The program's own creations, renames and
// deletions keep the list right.

struct ResolvedName {
  Text name;
  std::string workingFolder;  // for a relative name: the folder it was resolved in
  std::string path;
};

std::vector<ResolvedName> resolvedNames;

// The folder a relative name is resolved in ("" for an absolute one).
std::string FolderOfRelative(const Text& name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::string();
  char here[4096];
  return HostGetCwd(here, sizeof here) != nullptr ? here : "?";
}

void RememberResolved(const Text& name, const std::string& path) {
  std::string workingFolder = FolderOfRelative(name);
  for (ResolvedName& r : resolvedNames) {
    if (r.name == name && r.workingFolder == workingFolder) {
      r.path = path;
      return;
    }
  }
  resolvedNames.push_back({name, workingFolder, path});
}

// After the entry at `path` was renamed or deleted by this run.
void ForgetResolvedPath(const std::string& path) {
  std::erase_if(resolvedNames, [&](const ResolvedName& r) { return r.path == path; });
}

std::string ResolveName(const Text& name) {
  std::string workingFolder = resolvedNames.empty() ? std::string() : FolderOfRelative(name);
  for (auto r = resolvedNames.begin(); r != resolvedNames.end(); ++r) {
    if (r->name != name || r->workingFolder != workingFolder) continue;
    if (EntryExists(r->path)) return r->path;
    resolvedNames.erase(r);
    break;
  }
  bool found = false;
  std::string path = ResolveLast(SplitDosName(name), found);
  if (found && !name.empty()) RememberResolved(name, path);
  return path;
}

// DOS patterns: "*" and "?" as the host matches them, ignoring case; a
// pattern ending in ".*" also takes names without an extension, so "*.*" is
// every file and "PIC.*" finds "PIC" as DOS does.
bool HostMatches(const std::string& pattern, const std::string& entry) {
  // "[" is an ordinary character in a DOS name.
  std::string hostPattern;
  for (char c : pattern) {
    if (c == '[') hostPattern += '\\';
    hostPattern += c;
  }
  // Folded here, not by the host: its folding would follow the locale and
  // fold the letters of UTF-8 names, which stand for themselves.
  return fnmatch(UpperCase(hostPattern).c_str(), UpperCase(entry).c_str(), 0) == 0;
}

bool MatchesPattern(const std::string& pattern, const std::string& entry) {
  if (HostMatches(pattern, entry)) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      entry.find('.') == std::string::npos) {
    return HostMatches(pattern.substr(0, pattern.size() - 2), entry);
  }
  return false;
}

struct Found {
  std::string path;
  std::string entryName;
  int64_t size = 0;
  int attributes = 0;
};

// Every entry matching the name or pattern, directories only when the
// attribute mask asks for them.
std::vector<Found> SearchDirectory(const Text& name, int attributes, size_t limit) {
  std::vector<Found> matches;
  if (name.empty() || HasNul(name)) return matches;
  std::vector<std::string> candidates;
  DosName split = HasWildcards(name) ? SplitDosName(name) : DosName{};
  if (HasWildcards(split.last)) {
    if (!split.folderFound) return matches;
    for (const std::string& entry : FolderEntries(split.folder)) {
      if (MatchesPattern(split.last, entry)) candidates.push_back(JoinPath(split.folder, entry));
    }
  } else {
    candidates.push_back(ResolveName(name));
  }
  for (const std::string& path : candidates) {
    struct stat info;
    if (!LookAt(path, info, true)) continue;
    bool directory = S_ISDIR(info.st_mode);
    if (directory && (attributes & attributeDirectory) == 0) continue;
    Found found;
    found.path = path;
    size_t slash = path.rfind('/');
    found.entryName = slash == std::string::npos ? path : path.substr(slash + 1);
    found.size = directory ? 0 : static_cast<int64_t>(info.st_size);
    found.attributes = directory ? attributeDirectory : 0;
    matches.push_back(found);
    if (matches.size() >= limit) break;
  }
  return matches;
}

// After ENOENT on a name: "path not found" when its folder is missing.
int MissingNameError(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return errorFileNotFound;
  std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  return IsDirectory(folder) ? errorFileNotFound : errorPathNotFound;
}

void CheckUsableName(const Text& name) {
  if (!IsUsableFileName(name)) RunError(errorBadFileName);
}

// ---------------------------------------------------------------- open files

constexpr int firstFileNumber = 1;
constexpr int lastFileNumber = 255;
constexpr int64_t smallestWindow = 4 * 1024;
constexpr int64_t largestWindow = 256 * 1024;
constexpr size_t textPieceSize = 64 * 1024;
constexpr int maxRecordLength = 32767;

struct FileEntry {
  bool open = false;
  int descriptor = -1;
  FileMode mode = FileMode::Binary;
  int64_t recordLength = 128;
  int64_t position = 0;  // byte offset of the next read or write (text: bytes handed over)
  bool atEnd = false;
  bool canRead = false;
  bool canWrite = false;
  bool written = false;  // bytes went to the host through this number
  dev_t device = 0;
  ino_t inode = 0;
  // Read buffer: `bufferLength` bytes of the file from `bufferStart`.
  PageAlignedBytes buffer;
  int64_t bufferStart = 0;
  int64_t bufferLength = 0;
  int64_t window = smallestWindow;
  // Text not yet written (output and append).
  std::string pendingText;
};

std::array<FileEntry, lastFileNumber + 1> files;

FileEntry& OpenEntry(int f) {
  if (f < firstFileNumber || f > lastFileNumber) RunError(errorBadFileNumber);
  if (!files[f].open) RunError(errorBadFileNumber);
  return files[f];
}

// The entry for a file number that an open is about to use.
FileEntry& UnusedEntry(int f) {
  if (f < firstFileNumber || f > lastFileNumber) RunError(errorBadFileNumber);
  if (files[f].open) RunError(errorFileAlreadyOpen);
  return files[f];
}

FileEntry& EntryInMode(int f, FileMode a, FileMode b) {
  FileEntry& entry = OpenEntry(f);
  if (entry.mode != a && entry.mode != b) RunError(errorBadFileMode);
  return entry;
}

int FlushPendingText(FileEntry& entry) {
  if (entry.pendingText.empty()) return 0;
  entry.written = true;
  int failure = WriteAll(entry.descriptor, entry.pendingText.data(), entry.pendingText.size());
  entry.pendingText.clear();
  return failure;
}

void ReleaseEntry(FileEntry& entry) {
  entry.open = false;
  entry.descriptor = -1;
  entry.written = false;
  entry.pendingText.clear();
  entry.pendingText.shrink_to_fit();
  entry.buffer.clear();
  entry.buffer.shrink_to_fit();
  entry.bufferLength = 0;
}

// Closes the host file; returns the host error of the last text write or of
// the close itself (0 when all went well). A close that fails after writes
// may mean that written bytes never reached the disk, so it counts; one
// after reads only changes nothing.
int CloseEntry(FileEntry& entry) {
  int failure = FlushPendingText(entry);
  bool written = entry.written || !entry.pendingText.empty();
  if (HostClose(entry.descriptor) != 0 && failure == 0 && errno != EINTR && written) failure = errno;
  ReleaseEntry(entry);
  return failure;
}

// Keeps the read buffers of every file number open on this file in step
// with bytes just written at `offset`.
void PatchBuffers(const FileEntry& writer, int64_t offset, const char* bytes, int64_t count) {
  for (FileEntry& entry : files) {
    if (!entry.open || entry.bufferLength == 0) continue;
    if (entry.device != writer.device || entry.inode != writer.inode) continue;
    int64_t from = std::max(offset, entry.bufferStart);
    int64_t to = std::min(offset + count, entry.bufferStart + entry.bufferLength);
    if (from < to) std::memcpy(entry.buffer.data() + (from - entry.bufferStart), bytes + (from - offset), to - from);
  }
}

// After a change of length: no buffer may hold bytes beyond the new end.
void ClipBuffers(const FileEntry& writer, int64_t length) {
  for (FileEntry& entry : files) {
    if (!entry.open || entry.device != writer.device || entry.inode != writer.inode) continue;
    if (entry.bufferStart + entry.bufferLength > length) {
      entry.bufferLength = std::max<int64_t>(0, length - entry.bufferStart);
    }
  }
}

void WriteAt(FileEntry& entry, const char* bytes, int64_t count, int64_t offset) {
  if (!entry.canWrite) RunError(errorFileAccess);
  if (offset > std::numeric_limits<int64_t>::max() - count) RunError(errorDiskFull);
  entry.written = true;
  int failure = WriteAllAt(entry.descriptor, bytes, static_cast<size_t>(count), offset);
  if (failure != 0) {
    // Some of the bytes may have reached the file: read it afresh.
    ClipBuffers(entry, 0);
    HostFailure(failure, HostAction::Write);
  }
  PatchBuffers(entry, offset, bytes, count);
}

int64_t HostRead(FileEntry& entry, char* into, int64_t count, int64_t offset) {
  int64_t total = 0;
  while (total < count) {
    ssize_t got = HostPread(entry.descriptor, into + total, count - total, offset + total);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL) break;  // an offset beyond what the host can address: nothing there
      HostFailure(errno, HostAction::Read);
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Refills the buffer for a read at `offset`. Reads that carry on from the
// buffer's end double the window (the GIF walker streams through a file);
// a jump elsewhere (the tree's nodes) starts again with a small one, so a
// search through a large file does not read far more than it uses.
void FillBuffer(FileEntry& entry, int64_t offset) {
  int64_t bufferEnd = entry.bufferStart + entry.bufferLength;
  bool carriesOn = entry.bufferLength > 0 && offset >= bufferEnd && offset < bufferEnd + entry.window;
  entry.window = carriesOn ? std::min(entry.window * 2, largestWindow) : smallestWindow;
  if (entry.buffer.size() < static_cast<size_t>(largestWindow)) entry.buffer.resize(largestWindow);
  int64_t start = offset - offset % smallestWindow;
  int64_t length = entry.window;
  if (offset - start + smallestWindow > length) length = offset - start + smallestWindow;
  entry.bufferStart = start;
  entry.bufferLength = 0;
  entry.bufferLength = HostRead(entry, entry.buffer.data(), length, start);
}

// Up to `count` bytes at `offset`, through the buffer; returns the count read.
int64_t ReadAt(FileEntry& entry, char* into, int64_t count, int64_t offset) {
  if (!entry.canRead) RunError(errorFileAccess);
  int64_t total = 0;
  while (total < count) {
    int64_t at = offset + total;
    int64_t inBuffer = at - entry.bufferStart;
    if (entry.bufferLength > 0 && inBuffer >= 0 && inBuffer < entry.bufferLength) {
      int64_t take = std::min(count - total, entry.bufferLength - inBuffer);
      std::memcpy(into + total, entry.buffer.data() + inBuffer, take);
      total += take;
      continue;
    }
    if (count - total >= largestWindow) {
      // A large read goes straight to its destination.
      int64_t got = HostRead(entry, into + total, count - total, at);
      total += got;
      break;
    }
    FillBuffer(entry, at);
    if (entry.bufferLength <= at - entry.bufferStart) break;  // the end of the file
  }
  return total;
}

// Marks the entry open on the host file it holds (descriptor and access
// already set): at its start (an append at the end), nothing read or
// written yet.
void StartEntry(FileEntry& entry, FileMode mode, int64_t recordLength, const struct stat& info) {
  entry.open = true;
  entry.mode = mode;
  entry.recordLength = recordLength;
  entry.position = mode == FileMode::Append ? static_cast<int64_t>(info.st_size) : 0;
  entry.atEnd = false;
  entry.written = false;
  entry.device = info.st_dev;
  entry.inode = info.st_ino;
  entry.bufferStart = 0;
  entry.bufferLength = 0;
  entry.window = smallestWindow;
}

// How an open treats the name: create the file when it is missing, create
// it and nothing else, or only open what is there (following a link in the
// last place, or not).
enum class OpenWay { CreateOrOpen, CreateOnly, ExistingOnly, ExistingNoLink };

// Every open is non-blocking, so that a pipe or a device given as a file
// name can never hold the run in the open itself; whatever is not a plain
// file is refused right after (OpenChecked). A new file is created with
// O_EXCL, which never follows a link in the last place and fails on any
// entry already there. False when the way opens only existing files and
// there is none.
bool OpenDescriptor(FileEntry& entry, const std::string& path, FileMode mode, OpenWay way) {
  int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int create = 0;
  if (way == OpenWay::CreateOrOpen) create = O_CREAT;
  if (way == OpenWay::CreateOnly) create = O_CREAT | O_EXCL;
  if (way == OpenWay::ExistingNoLink) common |= O_NOFOLLOW;
  entry.canRead = entry.canWrite = false;
  if (mode == FileMode::Output || mode == FileMode::Append) {
    int flags = O_WRONLY | create | common | (mode == FileMode::Output ? O_TRUNC : O_APPEND);
    entry.descriptor = HostOpen(path.c_str(), flags, 0666);
    entry.canWrite = true;
  } else {
    entry.descriptor = HostOpen(path.c_str(), O_RDWR | create | common, 0666);
    entry.canRead = entry.canWrite = true;
    int refusal = errno;
    if (way != OpenWay::CreateOnly && entry.descriptor < 0 &&
        (refusal == EACCES || refusal == EPERM || refusal == EROFS)) {
      // A read-only file still opens: write-only, then read-only access, so
      // the first write is what fails.
      entry.descriptor = HostOpen(path.c_str(), O_WRONLY | common);
      entry.canRead = false;
      if (entry.descriptor < 0) {
        entry.descriptor = HostOpen(path.c_str(), O_RDONLY | common);
        entry.canRead = true;
        entry.canWrite = false;
      }
      if (entry.descriptor < 0) errno = refusal;
    }
  }
  if (entry.descriptor < 0) {
    bool existingOnly = way == OpenWay::ExistingOnly || way == OpenWay::ExistingNoLink;
    if (errno == ENOENT && existingOnly) return false;
    if (errno == ENOENT) RunError(errorPathNotFound);  // created files: a folder is missing
    // A pipe with nobody reading it refuses a non-blocking open for writing;
    // a link where none may be followed is no file to open either.
    if (errno == ENXIO || (errno == ELOOP && way == OpenWay::ExistingNoLink)) RunError(errorFileAccess);
    HostFailure(errno, HostAction::Open);
  }
  return true;
}

bool OpenChecked(int f, const Text& name, FileMode mode, int recordLength, OpenWay way) {
  CheckSignals();
  FileEntry& entry = UnusedEntry(f);
  CheckUsableName(name);
  if (mode == FileMode::Random && (recordLength < 1 || recordLength > maxRecordLength)) RunError(errorBadArgument);
  std::string path = ResolveName(name);
  bool exclusive = way == OpenWay::CreateOnly;
  if (exclusive) {
    // Any entry that answers to the name, in any spelling, is in the way.
    if (EntryExists(path)) RunError(errorFileExists);
    DosName split = SplitDosName(name);
    path = JoinPath(split.folder, split.last);
  }
  if (!OpenDescriptor(entry, path, mode, way)) return false;
  struct stat info;
  bool known = HostFstat(entry.descriptor, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    int failure = known ? 0 : errno;
    HostClose(entry.descriptor);
    ReleaseEntry(entry);
    // A file this open created (O_EXCL) is this run's own: it goes again.
    if (exclusive) HostUnlink(path.c_str());
    if (failure != 0) HostFailure(failure, HostAction::Open);
    RunError(errorFileAccess);
  }
  StartEntry(entry, mode, mode == FileMode::Random ? recordLength : 1, info);
  RememberResolved(name, path);
  // An output open has just emptied the file under any other number.
  if (mode == FileMode::Output) ClipBuffers(entry, 0);
  return true;
}

// The two sides of a rename, checked: the file that exists, and the new
// name's folder, which must exist too.
struct RenameNames {
  std::string from;
  DosName target;
};

// After this run renamed the entry at `from` to `to`, which `newName` names.
void RememberRename(const std::string& from, const Text& newName, const std::string& to) {
  ForgetResolvedPath(from);
  RememberResolved(newName, to);
}

RenameNames CheckedRenameNames(const Text& oldName, const Text& newName) {
  CheckSignals();
  CheckUsableName(oldName);
  CheckUsableName(newName);
  RenameNames names{ResolveName(oldName), SplitDosName(newName)};
  if (!EntryExists(names.from)) RunError(MissingNameError(names.from));
  const DosName& target = names.target;
  if (target.last.empty()) RunError(errorBadFileName);
  if (!target.folderFound || !IsDirectory(target.folder.empty() ? "." : target.folder)) RunError(errorPathNotFound);
  return names;
}

Found lastFound;

}  // namespace

// ---------------------------------------------------------------- interface

bool IsUsableFileName(const Text& name) { return !name.empty() && !HasNul(name) && !HasWildcards(name); }

int FreeFileNumber() {
  CheckSignals();
  for (int f = firstFileNumber; f <= lastFileNumber; ++f) {
    if (!files[f].open) return f;
  }
  RunError(errorTooManyFiles);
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
  if (f < firstFileNumber || f > lastFileNumber) RunError(errorBadFileNumber);
  if (!files[f].open) return;  // closing a closed number is harmless, as in DOS
  int failure = CloseEntry(files[f]);
  if (failure != 0) HostFailure(failure, HostAction::Write);
}

void CloseAllFiles() {
  int failure = 0;
  for (int f = firstFileNumber; f <= lastFileNumber; ++f) {
    if (!files[f].open) continue;
    int closing = CloseEntry(files[f]);
    if (failure == 0 && closing != 0) failure = closing;
  }
  // Lines that never reached the disk are a failure, not a normal end.
  if (failure != 0) HostFailure(failure, HostAction::Write);
}

Text ReadBytes(int f, int64_t n) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Binary);
  if (n < 0) RunError(errorBadArgument);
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
  if (n < 0) RunError(errorBadArgument);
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
    if (p < 0) RunError(errorBadRecordNumber);
    entry.position = p;
  } else {
    if (p < 1 || p - 1 > std::numeric_limits<int64_t>::max() / entry.recordLength) RunError(errorBadRecordNumber);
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
  if (failure != 0) HostFailure(failure, HostAction::Write);
  struct stat info;
  if (HostFstat(entry.descriptor, &info) != 0) HostFailure(errno, HostAction::Read);
  return static_cast<int64_t>(info.st_size);
}

bool AtEnd(int f) {
  CheckSignals();
  return EntryInMode(f, FileMode::Binary, FileMode::Random).atEnd;
}

void SetFileLength(int f, int64_t length) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Binary, FileMode::Random);
  if (length < 0) RunError(errorBadRecordNumber);
  if (!entry.canWrite) RunError(errorFileAccess);
  int result;
  do {
    result = HostFtruncate(entry.descriptor, length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) HostFailure(errno == EINVAL ? EFBIG : errno, HostAction::Write);
  ClipBuffers(entry, length);
}

void FlushFile(int f) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  int failure = FlushPendingText(entry);
  if (failure != 0) HostFailure(failure, HostAction::Write);
  if (!entry.canWrite) return;
  if (HostFsync(entry.descriptor) != 0) HostFailure(errno, HostAction::Write);
}

Text ReadRecord(int f, int64_t r) {
  CheckSignals();
  FileEntry& entry = EntryInMode(f, FileMode::Random, FileMode::Random);
  if (r < 1 || r - 1 > std::numeric_limits<int64_t>::max() / entry.recordLength - 1) RunError(errorBadRecordNumber);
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
  if (r < 1 || r - 1 > std::numeric_limits<int64_t>::max() / entry.recordLength - 1) RunError(errorBadRecordNumber);
  // A record longer than the file's record length would be cut: refuse it
  // rather than lose bytes; a shorter one is padded with zeros.
  if (static_cast<int64_t>(record.size()) > entry.recordLength) RunError(errorBadArgument);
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
    if (failure != 0) HostFailure(failure, HostAction::Write);
  }
}

void WriteLineEnd(int f) { WriteText(f, "\r\n"); }

void DeleteFiles(const Text& pattern) {
  CheckSignals();
  if (pattern.empty() || HasNul(pattern)) RunError(errorBadFileName);
  DosName split = SplitDosName(pattern);
  if (!split.folderFound || !IsDirectory(split.folder.empty() ? "." : split.folder)) RunError(errorPathNotFound);
  std::vector<Found> matches = SearchDirectory(pattern, 0, std::numeric_limits<size_t>::max());
  if (matches.empty()) RunError(errorFileNotFound);
  for (const Found& found : matches) {
    if (HostUnlink(found.path.c_str()) != 0 && errno != ENOENT) HostFailure(errno, HostAction::Change);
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
    if (!sameFile) RunError(errorFileExists);
  }
  std::string to = JoinPath(target.folder, target.last);
  if (HostRenameNoReplace(from.c_str(), to.c_str()) == 0) {
    RememberRename(from, newName, to);
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) HostFailure(errno, HostAction::Change);
  // Without an atomic "no replace": a hard link fails when the name is
  // taken, so no existing file is ever overwritten.
  if (HostLink(from.c_str(), to.c_str()) != 0) HostFailure(errno, HostAction::Change);
  if (HostUnlink(from.c_str()) != 0) {
    int failure = errno;
    HostUnlink(to.c_str());
    HostFailure(failure, HostAction::Change);
  }
  RememberRename(from, newName, to);
}

std::string HostPath(const Text& name) { return ResolveName(name); }

void ForgetResolvedNames() { resolvedNames.clear(); }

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
  if (failure != 0) RunError(failure);
}

void MoveOver(const Text& oldName, const Text& newName) {
  auto [from, target] = CheckedRenameNames(oldName, newName);
  // The entry that answers to the name now, in whatever spelling, is the one replaced.
  std::string to = ResolveName(newName);
  if (HostRename(from.c_str(), to.c_str()) != 0) {
    // A folder in the way is no file to replace.
    HostFailure(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST ? EISDIR : errno, HostAction::Change);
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
    if (failure != EWOULDBLOCK) HostFailure(failure, HostAction::Open);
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
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

// ---------------------------------------------------------------- replacing a file in place of another

bool OpenPlainFile(int f, const Text& name, bool forWriting) {
  CheckSignals();
  FileEntry& entry = UnusedEntry(f);
  CheckUsableName(name);
  std::string path = ResolveName(name);
  // Looked at first, so that a device or pipe is never opened at all.
  struct stat facts;
  if (HostLstat(path.c_str(), &facts) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    HostFailure(errno, HostAction::Open);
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
      default: HostFailure(errno, HostAction::Open);
    }
  }
  struct stat info;
  if (HostFstat(descriptor, &info) != 0) {
    int failure = errno;
    HostClose(descriptor);
    HostFailure(failure, HostAction::Read);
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
  if (HostFstat(entry.descriptor, &info) != 0) HostFailure(errno, HostAction::Read);
  return FactsOfEntry(info);
}

bool CopyOwnerAndMode(int f, int modelF) {
  CheckSignals();
  FileEntry& entry = OpenEntry(f);
  FileEntry& model = OpenEntry(modelF);
  int failure = FlushPendingText(entry);
  if (failure != 0) HostFailure(failure, HostAction::Write);
  struct stat wanted;
  struct stat now;
  if (HostFstat(model.descriptor, &wanted) != 0) HostFailure(errno, HostAction::Read);
  if (HostFstat(entry.descriptor, &now) != 0) HostFailure(errno, HostAction::Read);
  // Only a change is asked for: a run that may not give files away can still
  // keep an owner and group that are already its own.
  if (wanted.st_uid != now.st_uid || wanted.st_gid != now.st_gid) {
    if (HostFchown(entry.descriptor, wanted.st_uid, wanted.st_gid) != 0) {
      if (errno == EPERM) return false;
      HostFailure(errno, HostAction::Change);
    }
  }
  // After the owner: a change of owner may clear the set-id bits.
  if (HostFchmod(entry.descriptor, wanted.st_mode & 07777) != 0) HostFailure(errno, HostAction::Change);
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
