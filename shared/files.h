// Numbered files, the directory and DOS names on the host's file system.
//
// Names are DOS-style: matched case-insensitively, component by component
// (an exact match first), "\" separates directories like "/". Only ASCII
// letters and the code-page-437 letters of bytes outside UTF-8 have a case;
// a UTF-8 character of several bytes (a Linux name) matches only itself. A
// name is resolved to its entry once a run. A file the program creates gets
// the name as the program holds it. Names with "*" or
// "?" are patterns for FindFirst, FileExists, FirstMatchName and DeleteFiles,
// and are refused (error 64) by OpenFile and RenameFile.
//
// Every failure ends the run through RunError with the DOS error number
// (53 not found, 61 disk full, 64 bad name, 70/75 permission, 76 path ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

enum class FileMode {
  Binary,  // byte offsets from 0; missing file created; read/write, falls back to read-only
  Random,  // 1-based records of a fixed length; otherwise as binary
  Output,  // text, write only; created or truncated
  Append,  // text, write only; created or kept, written at the end
};

int FreeFileNumber();
// A name a file can have: not empty, without NUL and without wildcards.
// The operations that take one name end the run with error 64 for any
// other; the look-ups below answer "nothing there".
bool IsUsableFileName(const Text& name);
// Only plain files open: a folder, a pipe or a device is refused (error 75),
// and no open ever waits for a pipe's other end.
void OpenFile(int f, const Text& name, FileMode mode, int recordLength = 128);
// Creates the file, which must not exist: an entry of that name in any
// spelling, a dangling link included, is error 58, and a link is never
// followed. The name is kept as the program gives it.
void OpenNewFile(int f, const Text& name, FileMode mode, int recordLength = 128);
// Opens the plain file the name holds (a link is followed) and never
// creates one: false when nothing is there, so that a file that went away
// since it was looked at is not made afresh and empty.
bool OpenExistingFile(int f, const Text& name, FileMode mode, int recordLength = 128);
// The same for reading only: the file is never written through this
// number (a write is error 75), so a read-only picture opens as any other.
bool OpenExistingFileToRead(int f, const Text& name);
// For a file that grows run after run (a log): the plain file that is there,
// never through a link in the last place (a link is error 75), or a new one
// made exclusively.
void OpenFileNoLink(int f, const Text& name, FileMode mode, int recordLength = 128);
void CloseFile(int f);
void CloseAllFiles();

// Binary mode. Reads are served from a buffer of the layer, so many small
// reads cost no system call each.
Text ReadBytes(int f, int64_t n);
// The same into a caller's buffer; returns the count read (fewer at the end).
int64_t ReadBytesInto(int f, char* buffer, int64_t n);
void WriteBytes(int f, const Text& bytes);
// Binary: next byte at offset p (0 = first); random: next record is p.
void SetPosition(int f, int64_t p);
int64_t FilePosition(int f);
int64_t FileLength(int f);
// True when the last read returned fewer bytes than asked for.
bool AtEnd(int f);
// Cuts or extends the file to `length` bytes (binary mode).
void SetFileLength(int f, int64_t length);
// Forces what was written to the disk (so an append is complete before the
// bytes that point to it change). A sync the host refuses is a failure.
void FlushFile(int f);
// Forces the folder that holds `name` to the disk, so that files created or
// renamed in it keep their names after a power cut.
void SyncFolder(const Text& name);

// An exclusive lock on the open file, held until it is closed; other runs
// asking for it wait up to waitMs and then get false. Locks are advisory:
// they keep the programs of this package from meeting on one file.
bool TryLockFile(int f, int waitMs);
// A shared lock for a run that only reads the file: many readers hold it
// at once; a run holding the exclusive lock keeps it from them (waitMs, then
// false), and a reader keeps that run from starting.
bool TryShareLockFile(int f, int waitMs);
// True when `name` still leads to the file open as f (it was not renamed or
// replaced since it was opened).
bool IsStillNamed(int f, const Text& name);

// Random mode: record r (1-based); bytes beyond the end read as zeros.
Text ReadRecord(int f, int64_t r);
void WriteRecord(int f, int64_t r, const Text& record);

// Output and append mode.
void WriteText(int f, const Text& text);
void WriteLineEnd(int f);

void DeleteFiles(const Text& pattern);
// Gives the file the new name in one step, replacing a plain file (or link)
// that held it; the entry that answers to the new name in any spelling is
// the one replaced. A folder in the way is error 75.
void MoveOver(const Text& oldName, const Text& newName);
// Never replaces an existing file (error 58).
void RenameFile(const Text& oldName, const Text& newName);

// The host path that a DOS name resolves to (the existing file's path when
// one matches, else the path a new file of that name would get). For the few
// shared/ pieces that read a whole file through the host directly.
std::string HostPath(const Text& name);
// Forgets the entries that the run's names were resolved to (each name is
// resolved once a run, the first time it is used); for a new in-process run.
void ForgetResolvedNames();
// The last part of the name as it is spelled on the disk ("norvath.log" for
// "NORVATH.LOG"), or "" when nothing answers to it.
Text NameOnDisk(const Text& name);

enum class NameKind { Missing, Plain, Folder, Link, Special };

// What a name is on the host, without opening it. With followLink false a
// link is reported as a link; `device` and `inode` identify the file.
struct NameFacts {
  NameKind kind = NameKind::Missing;
  int64_t size = 0;
  int64_t linkCount = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};
NameFacts FactsOfName(const Text& name, bool followLink);

constexpr int attributeDirectory = 0x10;
// The host directory search; remembers the found entry's size and attributes.
bool FindFirst(const Text& name, int attributes);
int64_t FoundSize();
int FoundAttributes();
// FindFirst(name, 0x10): ordinary files and directories, patterns too.
bool FileExists(const Text& name);
// Name (without path) of the first ordinary file matching the pattern, or "".
Text FirstMatchName(const Text& pattern);
// Every entry of the name's folder (of any kind) whose name equals the
// name's last part ignoring case, as the disk spells them, in byte order:
// more than one means the DOS name is held twice.
std::vector<Text> NamesIgnoringCase(const Text& name);
