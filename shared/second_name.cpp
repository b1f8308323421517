// Hard links, and copies where there are none.
#include "second_name.h"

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

// Both the most bytes asked of the kernel in one call and the size of the buffer in the
// read-and-write fallback: 1 << 20 is 1048576 bytes.
constexpr size_t copyPiece = 1 << 20;

// By reads and writes, where the kernel cannot copy between the two files.
int CopyByReading(int in, int out, int64_t from) {
  std::string piece(copyPiece, '\0');
  // Explicit offsets leave the descriptors' own positions out of it, so the copy can resume at
  // `from`. If the kernel moved 1048576 bytes before refusing, reading and writing both start at
  // 1048576.
  for (int64_t at = from;;) {
    ssize_t got = HostPread(in, piece.data(), piece.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // A write may take fewer bytes than asked; the rest goes out from `done` on, before the next
    // read reuses the buffer.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = HostPwrite(out, piece.data() + done, static_cast<size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
    at += got;
  }
}

// Copies every byte of `in` to `out` (both at their starts); returns the
// host error, 0 when all went well, and the count in `copied`.
int CopyBytes(int in, int out, int64_t& copied) {
  copied = 0;
  for (;;) {
    ssize_t moved = HostCopyFileRange(in, out, copyPiece);
    if (moved < 0 && errno == EINTR) continue;
    // These errors mean that the kernel will not copy between these two files, not that the data
    // is bad, so the copy goes on by hand from the bytes already moved.
    if (moved < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
      int failure = CopyByReading(in, out, copied);
      struct stat info;
      if (failure == 0 && HostFstat(out, &info) != 0) failure = errno;
      // The fallback returns no count. As `out` started empty, its size covers the kernel's part
      // and the rest together.
      if (failure == 0) copied = static_cast<int64_t>(info.st_size);
      return failure;
    }
    if (moved < 0) return errno;
    if (moved == 0) return 0;
    copied += moved;
  }
}

}  // namespace

bool LinkFile(const Text& name, const Text& newName) {
  CheckSignals();
  if (!IsUsableFileName(name) || !IsUsableFileName(newName)) RunError(errorBadFileName, siteSecondBadName);
  if (FactsOfName(name, false).kind != NameKind::Plain) RunError(errorFileNotFound, siteSecondMissing);
  if (FactsOfName(newName, false).kind != NameKind::Missing) RunError(errorFileExists, siteSecondTaken);
  std::string from = HostPath(name);
  std::string to = HostPath(newName);
  if (HostLink(from.c_str(), to.c_str()) == 0) return true;
  // A file system without hard links, or one that allows no more of them.
  if (IsLinkRefusal(errno)) return false;
  HostFailure(errno, HostAction::Change, siteLinkHost, newName);
}

int64_t CopyFile(const Text& name, const Text& newName) {
  CheckSignals();
  if (!IsUsableFileName(name) || !IsUsableFileName(newName)) RunError(errorBadFileName, siteSecondBadName);
  if (FactsOfName(newName, false).kind != NameKind::Missing) RunError(errorFileExists, siteSecondTaken);
  std::string from = HostPath(name);
  std::string to = HostPath(newName);
  // Without O_NONBLOCK, opening a pipe would wait for a writer before the check for a regular file
  // could turn it down.
  int in = HostOpen(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT || errno == ELOOP) RunError(errorFileNotFound, siteSecondMissing);
    HostFailure(errno, HostAction::Open, siteCopySourceOpen, name);
  }
  struct stat info;
  if (HostFstat(in, &info) != 0) {
    int failure = errno;
    HostClose(in);
    HostFailure(failure, HostAction::Read, siteCopySourceRead, name);
  }
  if (!S_ISREG(info.st_mode)) {
    HostClose(in);
    RunError(errorFileAccess, siteCopySourceNotPlain);
  }
  // O_EXCL makes the open fail if the name was taken after the look above, so the unlink below
  // only follows a file created here.
  int out = HostOpen(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    int failure = errno;
    HostClose(in);
    HostFailure(failure, HostAction::Open, siteCopyCreate, newName);
  }
  int64_t copied = 0;
  int failure = CopyBytes(in, out, copied);
  // Set after the data because the umask may have trimmed the mode at creation, and writing can
  // clear set-id bits.
  if (failure == 0) failure = GiveModeBits(out, info.st_mode & 07777);
  if (failure == 0 && HostFsync(out) != 0) failure = errno;
  // A close can report a late write error, but an earlier failure is the one kept.
  if (HostClose(out) != 0 && failure == 0) failure = errno;
  HostClose(in);
  if (failure != 0) {
    HostUnlink(to.c_str());
    HostFailure(failure, HostAction::Write, siteCopyWrite, newName);
  }
  return copied;
}
