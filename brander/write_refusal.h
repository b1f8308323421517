// Refusals of the checks made before the first change: each ends the run
// with a sentence that names the file and says what is wrong, and with the
// DOS error number of the cause as its exit code (never 255, which means a
// usage error or a picture without its trailer).
#pragma once

#include "files.h"
#include "text.h"
#include "write_access.h"

// How a sentence names a file and what the run wanted to do with it:
// {"The log ", "to log the brand"}; the picture has no label.
struct FileRole {
  Text label;
  Text purpose;
};

// Ends the run for a file the run could not write or make (access not
// Allowed). The location is `location` plus a number for each kind of
// refusal (0 to 3), so that each refusal of each site has a number of its own.
[[noreturn]] void RefuseWriteAccess(const FileRole& role, const Text& name, WriteAccess access, int location);
// Ends the run for a name that holds something the run never writes
// through (a link, a folder, a pipe or device): error 75. Location as above.
[[noreturn]] void RefuseKind(const FileRole& role, const Text& name, NameKind kind, int location);
// Ends the run for a file that is the picture itself (error 75).
[[noreturn]] void RefuseThePicture(const FileRole& role, const Text& name, int location);

// Where a check of a file the run may append to or make places its
// refusals: the picture itself, then the kind (4 numbers), then the access
// (4 numbers).
struct CheckSites {
  int isThePicture;
  int kind;
  int access;
};
// Before the first change: `name` (empty: nothing to check) is not the
// picture, holds a plain file this run may append to or is a new entry its
// folder takes. Anything else ends the run with one of the refusals above.
void CheckAppendBeforeChanges(const FileRole& role, const Text& name, const Text& gifName, const CheckSites& sites);
