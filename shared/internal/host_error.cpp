// The one table from host errors to DOS error numbers.
#include "host_error.h"

#include <cerrno>

#include "dos_errors.h"
#include "program.h"

namespace {

struct HostErrorRow {
  int hostError;
  int onOpen;     // the number when an open was refused
  int otherwise;  // the number for a read, a write or a change
};

// A refusal on an open is the file's (or the disk's) permission; the same
// refusal after the open is an access error, as writing a read-only file is.
// Every host error not listed is a device error.
constexpr HostErrorRow hostErrors[] = {
    {ENOENT, errorFileNotFound, errorFileNotFound},
    {ENOTDIR, errorPathNotFound, errorPathNotFound},
    {ENOSPC, errorDiskFull, errorDiskFull},
    {EFBIG, errorDiskFull, errorDiskFull},
    {EDQUOT, errorDiskFull, errorDiskFull},
    {EACCES, errorPermissionDenied, errorFileAccess},
    {EPERM, errorPermissionDenied, errorFileAccess},
    {EROFS, errorPermissionDenied, errorPermissionDenied},
    {EBUSY, errorPermissionDenied, errorPermissionDenied},
    {ETXTBSY, errorPermissionDenied, errorPermissionDenied},
    {ENAMETOOLONG, errorBadFileName, errorBadFileName},
    {EMFILE, errorTooManyFiles, errorTooManyFiles},
    {ENFILE, errorTooManyFiles, errorTooManyFiles},
    {EIO, errorDeviceIo, errorDeviceIo},
    {EISDIR, errorFileAccess, errorFileAccess},
    {EBADF, errorFileAccess, errorFileAccess},
    {ELOOP, errorFileAccess, errorFileAccess},
    {EXDEV, errorRenameAcrossDrives, errorRenameAcrossDrives},
    {EEXIST, errorFileExists, errorFileExists},
    {ENOTEMPTY, errorFileExists, errorFileExists},
    {ENOMEM, errorOutOfMemory, errorOutOfMemory},
    {ENXIO, errorDeviceUnavailable, errorDeviceUnavailable},
    {ENODEV, errorDeviceUnavailable, errorDeviceUnavailable},
};

}  // namespace

int ErrorNumberFor(int hostError, HostAction action) {
  for (const HostErrorRow& row : hostErrors) {
    if (row.hostError == hostError) return action == HostAction::Open ? row.onOpen : row.otherwise;
  }
  return errorDeviceIo;
}

Text FailureSentence(int hostError, HostAction action, const Text& name) {
  if (name.empty()) return Text();
  Text shown = DisplayName(name);
  switch (hostError) {
    case ENOSPC:
    case EDQUOT: return "The disk holding " + shown + " is full.";
    case EFBIG: return shown + " has reached the largest size a file may have here.";
    case EROFS: return "The disk holding " + shown + " is read-only.";
    case EISDIR: return shown + " is a folder, not a file.";
    case ENXIO:
    case ENODEV: return action == HostAction::Open ? shown + " is a device or a pipe, not a file." : Text();
    case ENOTDIR: return MissingFolderSentence(name);
    default: return Text();
  }
}

void HostFailure(int hostError, HostAction action, int location, const Text& name) {
  RunError(ErrorNumberFor(hostError, action), location, FailureSentence(hostError, action, name));
}

Text ReadOnlySentence(const Text& name) { return DisplayName(name) + " is read-only; make it writable first."; }

Text NotAFileSentence(const Text& name, bool folder) {
  return DisplayName(name) + (folder ? " is a folder, not a file." : " is a device or a pipe, not a file.");
}

Text MissingFolderSentence(const Text& name) {
  Text folder = FolderPartOf(name);
  if (folder.empty()) return Text();
  return "The folder " + DisplayName(folder) + " does not exist.";
}
