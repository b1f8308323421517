// The record of a run's changing host calls, for the test build: with the
// setting HOST_RECORD naming a file, every write (with its offset and
// bytes), sync, create, truncation, rename, link and unlink that the host
// made goes to that file as one line, in the order made, so that a test can
// rebuild what a power cut at any moment of the run could have left on the
// disk (tests/support/power_cut.h).
//
// One line a call, fields apart by tabs, paths absolute, bytes in hex:
//
//   open FD FLAGS PATH      a name opened (FLAGS as given: O_CREAT, O_TRUNC ...)
//   write FD OFFSET HEX     bytes the file took at OFFSET
//   truncate FD LENGTH
//   sync FD                 a file's or folder's fsync that the host made
//   close FD
//   rename FROM TO / link FROM TO / unlink PATH
//
// Only descriptors opened through the seam are recorded (a write to the
// standard output is none). The product build records nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>

#ifdef HOST_FAULTS
// For in-process tests of the seam: records from now on to `path` (appended
// to; "" for no record), in place of the setting HOST_RECORD.
void RecordHostCallsTo(const char* path);
void RecordOpen(int fd, int flags, const char* path);
void RecordWrite(int fd, const void* bytes, size_t count, off_t offset);
// A write at the descriptor's position, which has moved past it.
void RecordWriteHere(int fd, const void* bytes, size_t count);
// Bytes the host copied from `in` into `out`, up to the positions of both
// (read back from `in`).
void RecordCopied(int in, int out, size_t count);
void RecordTruncate(int fd, off_t length);
void RecordSync(int fd);
void RecordClose(int fd);
void RecordRename(const char* from, const char* to);
void RecordLink(const char* from, const char* to);
void RecordUnlink(const char* path);
#else
inline void RecordOpen(int, int, const char*) {}
inline void RecordWrite(int, const void*, size_t, off_t) {}
inline void RecordWriteHere(int, const void*, size_t) {}
inline void RecordCopied(int, int, size_t) {}
inline void RecordTruncate(int, off_t) {}
inline void RecordSync(int) {}
inline void RecordClose(int) {}
inline void RecordRename(const char*, const char*) {}
inline void RecordLink(const char*, const char*) {}
inline void RecordUnlink(const char*) {}
#endif
