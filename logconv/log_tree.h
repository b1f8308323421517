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
// keys, so one sort of the distinct keys gives every link, every depth and with them each
// line's count of node reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

constexpr int logRecordLength = 70;
constexpr int crcFieldOffset = 60;  // 0-based start of bytes 61-68
constexpr int crcFieldLength = 8;
constexpr int treeNodeLength = 16;

// The key of a record: its CRC field read as a hexadecimal number.
uint32_t RecordKey(std::string_view record);

// One line of the log as the planner takes it: the key in the high half, the
// 0-based line index in the low half, so that sorting the values sorts by key
// and keeps the lines of one key in log order.
inline uint64_t KeyedLine(uint32_t key, uint32_t lineIndex) { return static_cast<uint64_t>(key) << 32 | lineIndex; }

// The planner's memory: one block of three words a line, taken zeroed from
// the host so that a page is touched only once something is stored in it.
struct PlannerBlock {
  size_t bytes = 0;
  void operator()(uint64_t* words) const;
};
using PlannerWords = std::unique_ptr<uint64_t[], PlannerBlock>;

// Everything the conversion decides, worked out from the keys of all lines.
struct TreePlan {
  PlannerWords work;                     // the planner's memory; begins with the tree image
  std::vector<uint64_t> duplicateLines;  // bit i set: line i+1 goes to the duplicates file
  uint32_t treeNodeCount = 0;            // also the number of lines kept in the new log
  uint32_t dupCount = 0;
  // The most node reads that one line's insertion makes (0 for the first
  // line, which only writes the root; a repeated key also reads its own node).
  uint32_t worstCase = 0;
};

// Takes the keys line by line in log order and tells at once whether a line
// repeats an earlier key, so that the lines can be sorted out in the same
// pass that reads them; once every line is in, FinishTreePlan works out the tree.
//
// Its memory, three words a line (N lines):
//   words [2N, 3N)  the first line of every key as key << 32 | node number,
//                   in log order, later in key order
//   words [0, 2N)   the set of keys seen so far (open addressing, a slot is
//                   key << 32 | node, 0 when empty; node numbers start at 1);
//                   then the other half of the sort, then the tree image.
// While every key is larger than the one before, no key can repeat and the
// set is not made at all.
struct TreePlanner {
  size_t linesIn = 0;  // lines offered so far
  uint32_t keyCount = 0;
  uint64_t slotCount = 0;
  PlannerWords work;
  uint64_t* firstLines = nullptr;
  bool keySetMade = false;
  std::vector<uint64_t> duplicateLines;  // by line index
  std::vector<uint64_t> repeatedNodes;   // bit n-1: the key of node n repeats
};

TreePlanner StartTreePlanner(size_t lineCount);
// The keys of the next `count` lines of the log.
void AddPlannedLines(TreePlanner& planner, const uint32_t* keys, size_t count);
inline bool IsRepeatedLine(const TreePlanner& planner, uint32_t lineIndex) {
  return (planner.duplicateLines[lineIndex >> 6] >> (lineIndex & 63)) & 1;
}
// Once every line is in: the plan takes over the planner's memory.
TreePlan FinishTreePlan(TreePlanner& planner);

// Tree records 1..treeNodeCount as they go to the tree file.
std::string_view TreeImage(const TreePlan& plan);
