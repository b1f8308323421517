// The converter's tree plan seen from outside, for the tests: a whole log
// planned at once, the lines it sends to the duplicates file, the nodes of
// the tree image read back, and a log's count of whole records.
#pragma once

#include <cstdint>
#include <vector>

#include "log_tree.h"
#include "text.h"

struct TreeNode {
  uint32_t key;
  uint32_t logRecord;
  uint32_t left;
  uint32_t right;
};

// The node held in 16 bytes at 0-based offset `at` of the text.
TreeNode UnpackTreeNode(const Text& bytes, size_t at = 0);

// keyedLines holds KeyedLine(key, i) for every line i of the log, in log
// order; the planner takes them in pieces, as the conversion reads them.
TreePlan PlanTree(const std::vector<uint64_t>& keyedLines);

inline bool IsDuplicateLine(const TreePlan& plan, uint32_t lineIndex) {
  return (plan.duplicateLines[lineIndex >> 6] >> (lineIndex & 63)) & 1;
}

// Whole records of the log: its length divided by 70, the rest dropped.
int64_t CountLogLines(const Text& name);
