// Whether a run may change a file, or make a new one, found out without
// changing or creating anything: for the checks a program makes before its
// first change, so that a refusal leaves every file as it was.
#pragma once

#include "text.h"

enum class WriteAccess {
  Allowed,
  // The file has no write permission: none at all (as DOS's read-only
  // attribute, which held for every user) or none for this user.
  ReadOnlyFile,
  ReadOnlyDisk,    // the file system holding it is mounted read-only
  MissingFolder,   // a folder on the way does not exist, or is no folder
  ReadOnlyFolder,  // the folder does not let this user add an entry
};

// For an existing file that the run writes in place or appends to (a link is
// followed). A name that holds nothing is looked at as a new file.
WriteAccess FileWriteAccess(const Text& name);
// For a file the run may create: its folder exists and takes a new entry.
WriteAccess NewFileAccess(const Text& name);
// The DOS error number that a refusal ends with: 75 for a read-only file
// (as a write to one fails), 70 for a read-only disk or folder, 76 for a
// missing folder; 0 for Allowed.
int WriteAccessError(WriteAccess access);

// The first folder on the way to `name` that does not exist, as the host
// spells the part that does ("/var/log/BBS" for "/VAR/LOG/BBS/VEXLO.LOG"
// when /var/log is there); "" when every folder exists.
Text MissingFolder(const Text& name);
