// Reading many files by their Linux paths, from several threads at once:
// a path is taken as it is (no DOS name, no case matching), a link is never
// followed, and every operation answers with the host's error instead of
// ending the run, so one file that cannot be read is one verdict among many.
// Nothing here writes to a file; the one output is standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

enum class PathKind { Missing, Plain, Folder, Link, Special, Unreadable };

// What a path is, looked at without following a link in its last place
// (lstat). Unreadable carries the host's error.
struct PathLook {
  PathKind kind = PathKind::Missing;
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int hostError = 0;
};
PathLook LookAtPath(const std::string& path);

// The names in a folder, "." and ".." left out, in byte order. False (with
// the host's error) when the folder cannot be read.
bool FolderEntryNames(const std::string& path, std::vector<std::string>& names, int& hostError);

// A plain file open for reading, with a shared lock on it while it is open.
struct PathFile {
  int descriptor = -1;
  int64_t length = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};

enum class PathOpen {
  Opened,
  Link,      // the last place of the path is a link, which is not followed
  NotPlain,  // a folder, a pipe or a device (never waited for)
  Refused,   // the host refused: hostError says why
  Busy,      // another run held its lock for all of waitMs
};

// Opens the plain file at `path` for reading and takes a shared lock on it,
// waiting up to `waitMs` while another run holds it exclusively (a branding
// run holds its picture so); a file system without locks is read unguarded.
// Anything but Opened leaves nothing open.
PathOpen OpenPathForReading(const std::string& path, int waitMs, PathFile& file, int& hostError);
// Reads up to `count` bytes at `offset`; returns the count read (fewer only
// at the end of the file), or -1 with the host's error.
int64_t ReadPathFile(const PathFile& file, int64_t offset, unsigned char* into, int64_t count, int& hostError);
// Closes the file, which ends its lock.
void ClosePathFile(PathFile& file);

// The host's words for an error ("Permission denied").
Text HostErrorWords(int hostError);

// Standard output and standard error, written whole: 0, or the host's error.
int WriteStandardOutput(const std::string& bytes);
int WriteStandardError(const std::string& bytes);
bool StandardErrorIsTerminal();
