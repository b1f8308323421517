// Replacing a file the user keeps in one step: the new content, complete
// under another name beside it, takes the old file's place by one rename.
#pragma once

#include "files.h"
#include "text.h"

// Where a replacement of `name` has to go: links are followed to the file
// they lead to (a relative link from the link's own folder).
struct ReplaceTarget {
  Text file;                          // the name itself, or where its links lead
  NameKind kind = NameKind::Missing;  // what `file` is; Link for links that lead round in a circle
  bool throughLink = false;           // `name` is a link
};
ReplaceTarget ReplaceTargetOf(const Text& name);

// Puts the complete file `source` in the place of `target` in one step (the
// entry that answers to `target` in any spelling, a file or a link, is the
// one replaced), so that at every moment `target` is either its old content
// or all of the new one, then forces the folder to the disk. The caller has
// made `source` complete and synced it. A failed rename ends the run with
// both files as they were. Returns 0 when the change is on the disk, else
// the error number of the folder sync that failed after the rename: the new
// content is in place, but the disk has not confirmed it. Both names must
// lie on the same drive.
int ReplaceFile(const Text& source, const Text& target);
