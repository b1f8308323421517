// The CRC text of a whole file, read straight from the host, or of what
// follows a part that the caller has already summed.
//
// This is the hot loop of /CRC and of every report, so the file is not read
// through a numbered file (whose buffer would cost one more copy): the name
// is resolved like any DOS name and the host file is read in pieces small
// enough to stay in the processor's cache while they are summed. One piece is
// held at a time whatever the file's size, and the file is only ever opened
// for reading, so nothing in it can change.
#include "crc32_file.h"

#include <cerrno>

#include "crc32.h"
#include "dos_errors.h"
#include "file_sites.h"
#include "files.h"
#include "host_calls.h"
#include "host_error.h"
#include "page_aligned.h"
#include "program.h"

namespace {

// Large enough that the system calls cost nothing next to the summing, small
// enough to stay in the second-level cache between the copy and the sum.
constexpr size_t pieceSize = 256 * 1024;

// Closes the descriptor however the summing ends (a failure or a signal).
struct ReadingFile {
  int descriptor;
  ~ReadingFile() { HostClose(descriptor); }
};

// Opens the host file for reading only. A directory, a device or a pipe
// passes the directory search but is no file to sum: the access error.
int OpenForReading(const Text& name) {
  if (HasWildcards(name))
    RunError(errorBadFileName, siteCrcBadName, DisplayName(name) + " is a wildcard pattern; name one file.");
  std::string path = HostPath(name);
  // Non-blocking, so that a pipe cannot stop the run before it is refused.
  int descriptor = HostOpen(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) HostFailure(errno, HostAction::Open, siteCrcOpen, name);
  struct stat info;
  bool known = HostFstat(descriptor, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    HostClose(descriptor);
    RunError(errorFileAccess, siteCrcNotPlain, known ? NotAFileSentence(name, S_ISDIR(info.st_mode)) : Text());
  }
  return descriptor;
}

// The register over the bytes of the file from `pos` to its end, fed into
// `crc`.
uint32_t SumDescriptor(int descriptor, off_t pos, uint32_t crc) {
  // Page-aligned: the host's copy into a misaligned buffer is several times
  // slower. Memory that runs out ends the run with the out-of-memory error.
  PageAlignedBytes piece(pieceSize);
  for (;;) {
    ssize_t got = HostPread(descriptor, piece.data(), pieceSize, pos);
    if (got < 0) {
      if (errno == EINTR) {
        CheckSignals();
        continue;
      }
      HostFailure(errno, HostAction::Read, siteCrcRead);
    }
    if (got == 0) return crc;
    crc = Crc32Update(piece.data(), size_t(got), crc);
    pos += got;
    CheckSignals();
  }
}

off_t DescriptorLength(int descriptor) {
  struct stat info;
  if (HostFstat(descriptor, &info) != 0) HostFailure(errno, HostAction::Read, siteCrcLength);
  return info.st_size;
}

}  // namespace

Text FileCrcText(const Text& name) {
  if (!FileExists(name)) return "FFFFFFFF";
  ReadingFile file{OpenForReading(name)};
  return CrcText(SumDescriptor(file.descriptor, 0, 0xFFFFFFFF) ^ 0xFFFFFFFF);
}

Text FileCrcTextAfter(const Text& name, int64_t prefixLength, uint32_t prefixCrc) {
  if (!FileExists(name)) return "FFFFFFFF";
  ReadingFile file{OpenForReading(name)};
  off_t length = DescriptorLength(file.descriptor);
  if (prefixLength < 0 || length < prefixLength) {
    return CrcText(SumDescriptor(file.descriptor, 0, 0xFFFFFFFF) ^ 0xFFFFFFFF);
  }
  if (length == prefixLength) return CrcText(prefixCrc);
  return CrcText(SumDescriptor(file.descriptor, off_t(prefixLength), prefixCrc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF);
}
