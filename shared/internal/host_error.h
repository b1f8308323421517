// Host error numbers (errno) as the DOS error numbers of the failure path:
// the one table, used by every piece of the platform that meets a refusal,
// so that a refusal reads the same whichever piece met it.
#pragma once

// What was being done when the host refused: the same refusal means
// "permission denied" on an open but "access error" on a write or a change
// of a name or of a file's owner and mode.
enum class HostAction { Open, Write, Read, Change };

int ErrorNumberFor(int hostError, HostAction action);
// Ends the run through the failure path with the mapped number.
[[noreturn]] void HostFailure(int hostError, HostAction action);
