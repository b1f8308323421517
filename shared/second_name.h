// A second name for a file beside it: a hard link where the file system has
// them, else a complete copy on the disk. For a program that must keep a
// file under its own name while it gives the same bytes another name (a
// backup that is the file itself until a new file takes the name).
#pragma once

#include "text.h"

// Gives the plain file `name` the second name `newName` (a hard link).
// True when it did; false, with nothing made, when the file system keeps no
// hard links. A name already taken, in any spelling, is error 58.
bool LinkFile(const Text& name, const Text& newName);
// Copies the plain file `name` to the new file `newName` (made exclusively,
// never through a link, with the same permissions) and forces the copy to
// the disk; the kernel copies, or clones where it can. Returns the number of
// bytes copied. A failure removes the copy and ends the run.
int64_t CopyFile(const Text& name, const Text& newName);
