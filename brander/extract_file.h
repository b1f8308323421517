// The /X file: checked before the first change and, when missing, made
// before the walk appends the extension data to it.
#pragma once

#include <cstdint>

#include "text.h"

// What PrepareExtractFile did, for ForgetUnusedExtractFile.
struct ExtractFile {
  Text name;
  bool made = false;  // the run created it, empty
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Before the first change: ends the run, with nothing created or written,
// when the walk could not append to the /X file: the picture itself, a
// link (also one that leads nowhere), a folder, a pipe or a device (error
// 75), a read-only file (75), a missing folder (76), a folder or disk this
// user may not write (70). Does nothing for an empty name.
void CheckExtractBeforeChanges(const Text& name, const Text& gifName);
// An existing plain file is appended to as it is. A missing one is created
// here, exclusively and never through a link, so that every later append
// goes to the file this run made.
ExtractFile PrepareExtractFile(const Text& name);
// Removes the file PrepareExtractFile made when the walk put nothing in it:
// a picture without extensions leaves no extract file behind. Quiet: a file
// that cannot be removed stays, empty.
void ForgetUnusedExtractFile(const ExtractFile& file);
