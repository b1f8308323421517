// The /X file: checked and, when missing, made before the walk appends the
// extension data to it.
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

// An existing plain file is appended to as it is. A missing one is created
// here, exclusively and never through a link, so that every later append
// goes to the file this run made. A link, a folder, a pipe or a device at
// the name is refused with a message that names it (exit code 255), and so
// is a name the file cannot be created under; nothing is written then.
ExtractFile PrepareExtractFile(const Text& name);
// Removes the file PrepareExtractFile made when the walk put nothing in it:
// a picture without extensions leaves no extract file behind. Quiet: a file
// that cannot be removed stays, empty.
void ForgetUnusedExtractFile(const ExtractFile& file);
