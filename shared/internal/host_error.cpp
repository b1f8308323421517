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

void HostFailure(int hostError, HostAction action) { RunError(ErrorNumberFor(hostError, action)); }
