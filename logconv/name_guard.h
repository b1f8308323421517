// What keeps a conversion to its own files: locks that keep two runs of
// Sylvane apart, and the names whose entries a conversion may not replace.
#pragma once

#include "files.h"
#include "text.h"

// How long a run waits for another run's lock before it gives up.
constexpr int lockWaitMs = 1000;

// "<NAME> is being changed by another run; try again later." and the
// failure path with error 70 at the caller's location.
[[noreturn]] void RefuseLockTaken(const Text& shownName, int location);

// Opens the plain file `name` (read-only, never through a link) and locks it
// for the rest of the run. Returns its file number, or 0 when the name holds
// no such file, or no longer led to the file once the lock was had (another
// run replaced it meanwhile; the file is closed again). A lock that another
// run holds refuses the run, naming shownName, at `location`.
int LockNamedFile(const Text& name, const Text& shownName, int location);

// Why an entry may not be replaced by one of the conversion's files (a
// folder, a link, a pipe or device), or "" when it may (none, or a plain file).
Text ObstacleOf(const NameFacts& facts);
// "<name> is in the way (<why>); remove or rename it." and the failure path.
[[noreturn]] void RefuseNameInTheWay(const Text& name, const Text& why, int errorNumber, int location);
// A folder in the way is error 75 (as the host reports it), anything else 58.
int ObstacleError(const NameFacts& facts);
// Refuses the run, as above, when the entry under `name` may not be replaced.
void RefuseIfInTheWay(const Text& name, int location);

// The name with its last part as the disk spells it (the name itself when
// nothing answers to it), for messages that send the operator to a file.
Text SpelledOnDisk(const Text& name);

// Removes the file open as f, if `name` still leads to it, and closes it.
void RemoveHeldFile(int& f, const Text& name);
// Closes f and forgets it, ignoring a failure: for files whose bytes are
// already on the disk, or never written.
void CloseQuietly(int& f);
