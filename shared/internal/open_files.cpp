// The open files: the table of file numbers, the read buffer of each, the
// writes that keep every buffer on the same file in step, and the checked
// open that every way of opening a file goes through.
//
// Binary and random files read through one buffer per file number, refilled
// with pread; writes go straight to the file with pwrite and patch the
// buffers of every file number open on the same file, so a read never sees
// stale bytes. Text files (output, append) collect their bytes and write them
// in large pieces; CloseFile, FlushFile and CloseAllFiles write what is left
// and report the failure there at the latest.
#include "open_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "dos_errors.h"
#include "dos_names.h"
#include "file_sites.h"
#include "host_calls.h"
#include "host_error.h"
#include "program.h"
#include "write_all.h"

std::array<FileEntry, lastFileNumber + 1> files;

FileEntry& OpenEntry(int f) {
  if (f < firstFileNumber || f > lastFileNumber) RunError(errorBadFileNumber, siteOpenEntryNumber);
  if (!files[f].open) RunError(errorBadFileNumber, siteOpenEntryClosed);
  return files[f];
}

// The entry for a file number that an open is about to use.
FileEntry& UnusedEntry(int f) {
  if (f < firstFileNumber || f > lastFileNumber) RunError(errorBadFileNumber, siteUnusedEntryNumber);
  if (files[f].open) RunError(errorFileAlreadyOpen, siteUnusedEntryOpen);
  return files[f];
}

FileEntry& EntryInMode(int f, FileMode a, FileMode b) {
  FileEntry& entry = OpenEntry(f);
  if (entry.mode != a && entry.mode != b) RunError(errorBadFileMode, siteEntryMode);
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
  entry.name.clear();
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

namespace {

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

}  // namespace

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
  if (!entry.canWrite) RunError(errorFileAccess, siteWriteReadOnly, ReadOnlySentence(entry.name));
  if (offset > std::numeric_limits<int64_t>::max() - count) {
    RunError(errorDiskFull, siteWriteBeyondLimit, FailureSentence(EFBIG, HostAction::Write, entry.name));
  }
  entry.written = true;
  int failure = WriteAllAt(entry.descriptor, bytes, static_cast<size_t>(count), offset);
  if (failure != 0) {
    // Some of the bytes may have reached the file: read it afresh.
    ClipBuffers(entry, 0);
    HostFailure(failure, HostAction::Write, siteWriteHost, entry.name);
  }
  PatchBuffers(entry, offset, bytes, count);
}

namespace {

int64_t HostRead(FileEntry& entry, char* into, int64_t count, int64_t offset) {
  int64_t total = 0;
  while (total < count) {
    ssize_t got = HostPread(entry.descriptor, into + total, count - total, offset + total);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL) break;  // an offset beyond what the host can address: nothing there
      HostFailure(errno, HostAction::Read, siteReadHost);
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

}  // namespace

// Up to `count` bytes at `offset`, through the buffer; returns the count read.
int64_t ReadAt(FileEntry& entry, char* into, int64_t count, int64_t offset) {
  if (!entry.canRead) RunError(errorFileAccess, siteReadWriteOnly);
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

namespace {

// Every open is non-blocking, so that a pipe or a device given as a file
// name can never hold the run in the open itself; whatever is not a plain
// file is refused right after (OpenChecked). A new file is created with
// O_EXCL, which never follows a link in the last place and fails on any
// entry already there. False when the way opens only existing files and
// there is none.
bool OpenDescriptor(FileEntry& entry, const Text& name, const std::string& path, FileMode mode, OpenWay way) {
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
  } else if (way == OpenWay::ExistingToRead) {
    entry.descriptor = HostOpen(path.c_str(), O_RDONLY | common);
    entry.canRead = true;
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
    bool existingOnly =
        way == OpenWay::ExistingOnly || way == OpenWay::ExistingNoLink || way == OpenWay::ExistingToRead;
    if (errno == ENOENT && existingOnly) return false;
    // Created files: a folder is missing.
    if (errno == ENOENT) RunError(errorPathNotFound, siteOpenMissingFolder, MissingFolderSentence(name));
    // A pipe with nobody reading it refuses a non-blocking open for writing;
    // a link where none may be followed is no file to open either.
    if (errno == ENXIO) RunError(errorFileAccess, siteOpenDeviceOrPipe, FailureSentence(ENXIO, HostAction::Open, name));
    if (errno == ELOOP && way == OpenWay::ExistingNoLink) {
      RunError(errorFileAccess, siteOpenLink, DisplayName(name) + " is a link; it is not followed.");
    }
    if (errno == EACCES || errno == EPERM) {
      // The file may not be written, or its folder may not take a new one.
      int refusal = errno;
      Text sentence = DisplayName(name) + " cannot be created: its folder is read-only.";
      if (EntryExists(path)) {
        sentence = mode == FileMode::Output || mode == FileMode::Append
                       ? ReadOnlySentence(name)
                       : DisplayName(name) + " may not be read by this user.";
      }
      RunError(ErrorNumberFor(refusal, HostAction::Open), siteOpenRefused, sentence);
    }
    HostFailure(errno, HostAction::Open, siteOpenHost, name);
  }
  return true;
}

}  // namespace

bool OpenChecked(int f, const Text& name, FileMode mode, int recordLength, OpenWay way) {
  CheckSignals();
  FileEntry& entry = UnusedEntry(f);
  CheckUsableName(name);
  if (mode == FileMode::Random && (recordLength < 1 || recordLength > maxRecordLength))
    RunError(errorBadArgument, siteOpenRecordLength);
  std::string path = ResolveName(name);
  bool exclusive = way == OpenWay::CreateOnly;
  if (exclusive) {
    // Any entry that answers to the name, in any spelling, is in the way.
    if (EntryExists(path)) RunError(errorFileExists, siteOpenNameTaken);
    DosName split = SplitDosName(name);
    path = JoinPath(split.folder, split.last);
  }
  if (!OpenDescriptor(entry, name, path, mode, way)) return false;
  struct stat info;
  bool known = HostFstat(entry.descriptor, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    int failure = known ? 0 : errno;
    HostClose(entry.descriptor);
    ReleaseEntry(entry);
    // A file this open created (O_EXCL) is this run's own: it goes again.
    if (exclusive) HostUnlink(path.c_str());
    if (failure != 0) HostFailure(failure, HostAction::Open, siteOpenFacts);
    RunError(errorFileAccess, siteOpenNotPlain, NotAFileSentence(name, S_ISDIR(info.st_mode)));
  }
  StartEntry(entry, mode, mode == FileMode::Random ? recordLength : 1, info);
  entry.name = name;
  RememberResolved(name, path);
  // An output open has just emptied the file under any other number.
  if (mode == FileMode::Output) ClipBuffers(entry, 0);
  return true;
}
