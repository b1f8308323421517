// Host error numbers (errno) as the DOS error numbers of the failure path:
// the one table, used by every piece of the platform that meets a refusal,
// so that a refusal reads the same whichever piece met it.
#pragma once

#include "text.h"

// What was being done when the host refused: the same refusal means
// "permission denied" on an open but "access error" on a write or a change
// of a name or of a file's owner and mode.
enum class HostAction { Open, Write, Read, Change };

int ErrorNumberFor(int hostError, HostAction action);
// The sentence for a refusal the user can mend, about the file the program
// calls `name` (named as the screen shows it): a full or read-only disk, a
// folder or a device where a file was wanted. "" for any other.
Text FailureSentence(int hostError, HostAction action, const Text& name);
// Ends the run through the failure path with the mapped number, at the
// files layer's fixed location (file_sites.h), with the sentence for `name`
// when there is one.
[[noreturn]] void HostFailure(int hostError, HostAction action, int location, const Text& name = Text());
// "NAME is read-only; ..." for a file that may not be written.
Text ReadOnlySentence(const Text& name);
// "NAME is a folder, not a file." or "... a device or a pipe, not a file."
Text NotAFileSentence(const Text& name, bool folder);
// "The folder F does not exist." for a name whose folder is missing.
Text MissingFolderSentence(const Text& name);
