// The tester's log records, and the CRC tree that Sylvane writes beside the
// new log.
//
// A log is a plain run of 70-byte records:
//   bytes  1-60  entry text, copied unchanged
//   bytes 61-68  the picture's CRC as eight hexadecimal digits (the key)
//   bytes 69-70  a 16-bit end field, copied unchanged
// The tree file (.TRE) is a run of 16-byte nodes, four little-endian 32-bit
// values each: key, record number of the picture's line in the new log, left
// link, right link (0 = none). Record 1 is the root; the node of the n-th
// distinct key, in the order the keys first appear in the log, is record n.
//
// The tree is the plain unbalanced search tree that inserting the keys in log
// order builds. Walking it on disk once per line costs a descent per line, and
// a log whose CRCs arrive in order turns it into a chain (n * n / 2 reads). So
// the tree is worked out from all keys at once: in key order, with the time of
// first appearance as priority, the insertion tree is the Cartesian tree of the
// keys, so one stable sort gives every link, every depth and with them each
// line's count of node reads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text.h"

constexpr int logRecordLength = 70;
constexpr int crcFieldOffset = 60;  // 0-based start of bytes 61-68
constexpr int crcFieldLength = 8;
constexpr int treeNodeLength = 16;

struct TreeNode {
  uint32_t key;
  uint32_t logRecord;
  uint32_t left;
  uint32_t right;
};

Text PackTreeNode(const TreeNode& node);
// The node held in 16 bytes at 0-based offset `at` of the text.
TreeNode UnpackTreeNode(const Text& bytes, size_t at = 0);

// Whole records of the log: its length divided by 70, the rest dropped.
int64_t CountLogLines(const Text& name);
// The key of a record: its CRC field read as a hexadecimal number.
uint32_t RecordKey(std::string_view record);

// One line of the log as the planner takes it: the key in the high half, the
// 0-based line index in the low half, so that sorting the values sorts by key
// and keeps the lines of one key in log order.
inline uint64_t KeyedLine(uint32_t key, uint32_t lineIndex) {
  return static_cast<uint64_t>(key) << 32 | lineIndex;
}

// Everything the conversion decides, worked out from the keys of all lines.
struct TreePlan {
  std::vector<uint64_t> work;            // the planner's memory; begins with the tree image
  std::vector<uint64_t> duplicateLines;  // bit i set: line i+1 goes to the duplicates file
  uint32_t treeNodeCount = 0;            // also the number of lines kept in the new log
  uint32_t dupCount = 0;
  // The most node reads that one line's insertion makes (0 for the first
  // line, which only writes the root; a repeated key also reads its own node).
  uint32_t worstCase = 0;
};

// An empty vector for the keyed lines of a log, with the room that PlanTree
// works in (three words a line), so that planning allocates nothing more.
std::vector<uint64_t> KeyedLinesFor(size_t lineCount);

// keyedLines holds KeyedLine(key, i) for every line i of the log, in log
// order. The vector's memory becomes the plan's.
TreePlan PlanTree(std::vector<uint64_t> keyedLines);

// Tree records 1..treeNodeCount as they go to the tree file.
std::string_view TreeImage(const TreePlan& plan);

inline bool IsDuplicateLine(const TreePlan& plan, uint32_t lineIndex) {
  return (plan.duplicateLines[lineIndex >> 6] >> (lineIndex & 63)) & 1;
}
