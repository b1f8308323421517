// The open files of the files layer: the table of file numbers and what
// each holds, for the pieces that read, write, close and open them.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"
#include "page_aligned.h"
#include "text.h"

constexpr int firstFileNumber = 1;
constexpr int lastFileNumber = 255;
constexpr int64_t smallestWindow = 4 * 1024;
constexpr int64_t largestWindow = 256 * 1024;
constexpr size_t textPieceSize = 64 * 1024;
constexpr int maxRecordLength = 32767;

struct FileEntry {
  bool open = false;
  int descriptor = -1;
  Text name;  // as the program gave it, for the sentence of a failure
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

extern std::array<FileEntry, lastFileNumber + 1> files;

// The entry of an open file number (error 52 for any other).
FileEntry& OpenEntry(int f);
// The entry for a file number that an open is about to use.
FileEntry& UnusedEntry(int f);
// The open entry, in one of the two modes (error 54 otherwise).
FileEntry& EntryInMode(int f, FileMode a, FileMode b);
// Writes the text not yet written; returns the host error, 0 when all went well.
int FlushPendingText(FileEntry& entry);
// Closes the host file; returns the host error of the last text write or of
// the close itself (0 when all went well).
int CloseEntry(FileEntry& entry);
// After a change of length: no buffer may hold bytes beyond the new end.
void ClipBuffers(const FileEntry& writer, int64_t length);
// Writes the bytes at `offset`, keeping every buffer on the file in step.
void WriteAt(FileEntry& entry, const char* bytes, int64_t count, int64_t offset);
// Up to `count` bytes at `offset`, through the buffer; returns the count read.
int64_t ReadAt(FileEntry& entry, char* into, int64_t count, int64_t offset);
// Marks the entry open on the host file it holds (descriptor and access already set).
void StartEntry(FileEntry& entry, FileMode mode, int64_t recordLength, const struct stat& info);
// Releases the entry of a closed file.
void ReleaseEntry(FileEntry& entry);

// How an open treats the name: create the file when it is missing, create
// it and nothing else, or only open what is there (following a link in the
// last place, or not).
enum class OpenWay { CreateOrOpen, CreateOnly, ExistingOnly, ExistingNoLink, ExistingToRead };
// Opens the name the way says into the unused file number f; false when the
// way opens only existing files and there is none.
bool OpenChecked(int f, const Text& name, FileMode mode, int recordLength, OpenWay way);
