// Replacing a file in place of another: for a program that rewrites a file
// the user keeps (Pradel's configuration) through a temporary file beside
// it; the replacement itself is in replace_file.h.
#pragma once

#include <vector>

#include "files.h"
#include "text.h"

// Opens the plain file that `name` holds, in binary mode, without creating
// it and without following a link in the last place: read-only, or for
// reading and writing. False when the name holds no such file or the host
// refuses that access (missing, a link, a folder, a pipe or device,
// read-only); other host failures end the run.
bool OpenPlainFile(int f, const Text& name, bool forWriting);
// The facts of the file open as f (kind Plain; its link count, device and inode).
NameFacts FactsOfFile(int f);
// Gives the file open as f the owner, group and permissions of the file
// open as modelF (text not yet written goes to the host first). False, with
// nothing changed, when the host does not let this run give away the
// owner or group; a disk that keeps no mode bits refusing them is no
// failure; other failures end the run.
bool CopyOwnerAndMode(int f, int modelF);
// Names (without path, as spelled on the disk) of every ordinary file that
// matches the pattern, links to files included, in byte order.
std::vector<Text> MatchingNames(const Text& pattern);
