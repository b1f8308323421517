// The converter's tree plan seen from outside, for the tests.
#include "log_tree_reading.h"

#include <algorithm>

#include "files.h"

TreeNode UnpackTreeNode(const Text& bytes, size_t at) {
  return TreeNode{UnpackLong(bytes, at), UnpackLong(bytes, at + 4), UnpackLong(bytes, at + 8),
                  UnpackLong(bytes, at + 12)};
}

TreePlan PlanTree(const std::vector<uint64_t>& keyedLines) {
  TreePlanner planner = StartTreePlanner(keyedLines.size());
  // The keys go over in a buffer of fixed size: 9000 lines make pieces of 4096, 4096 and 808, and
  // an empty log adds none before the plan is finished.
  constexpr size_t piece = 4096;
  uint32_t keys[piece];
  for (size_t at = 0; at < keyedLines.size(); at += piece) {
    size_t count = std::min(piece, keyedLines.size() - at);
    // The key is the upper half of the value: 0x0000000500000002 gives 5.
    for (size_t i = 0; i < count; ++i) keys[i] = static_cast<uint32_t>(keyedLines[at + i] >> 32);
    AddPlannedLines(planner, keys, count);
  }
  return FinishTreePlan(planner);
}

int64_t CountLogLines(const Text& name) {
  int f = FreeFileNumber();
  OpenFile(f, name, FileMode::Random, logRecordLength);
  int64_t length = FileLength(f);
  CloseFile(f);
  // A log of 209 bytes has 2 whole records, and its last 69 bytes do not count.
  return length / logRecordLength;
}
