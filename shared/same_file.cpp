// Two names, one file: compared by the host's device and file numbers, so
// that spellings, paths and links that lead to one file all count.
#include "same_file.h"

#include "files.h"

bool SameFile(const Text& first, const Text& second) {
  NameFacts a = FactsOfName(first, true);
  NameFacts b = FactsOfName(second, true);
  if (a.kind == NameKind::Missing || b.kind == NameKind::Missing) return false;
  return a.device == b.device && a.inode == b.inode;
}
