// Two names, one file: compared by the host's device and file numbers, so
// that spellings, paths and links that lead to one file all count.
#include "same_file.h"

bool SameFile(const Text& first, const Text& second) {
  return SameFile(FactsOfName(first, true), FactsOfName(second, true));
}

bool SameFile(const NameFacts& first, const NameFacts& second) {
  return first.kind != NameKind::Missing && second.kind != NameKind::Missing && first.device == second.device &&
         first.inode == second.inode;
}
