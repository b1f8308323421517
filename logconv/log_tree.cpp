// Log records and the CRC tree, worked out in memory and written in one piece.
//
// The planner works in one block of three words (24 bytes) per line; besides
// it there are only bit sets and the stack of the node walks (at most 4 bytes
// a key, for a chain):
//   words [0, N)    the keyed lines as the log gives them, then the tree image
//   words [N, 2N)   the other half of the sort
//   words [2N, 3N)  the first line of every key, in key order
// so nothing is allocated (and no fresh page is touched) twice.
#include "log_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "crc32.h"
#include "files.h"

namespace {

// Offsets of the four fields within a node.
constexpr size_t keyAt = 0;
constexpr size_t logRecordAt = 4;
constexpr size_t leftAt = 8;
constexpr size_t rightAt = 12;

void StoreLong(char* at, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, 4);
  } else {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
  }
}

// The tree image with node n (1-based) at byte (n - 1) * 16.
struct NodeImage {
  char* bytes;
  char* Node(uint32_t node) const { return bytes + size_t(node - 1) * treeNodeLength; }
  void Set(uint32_t node, size_t field, uint32_t value) const { StoreLong(Node(node) + field, value); }
};

bool BitSet(const std::vector<uint64_t>& bits, size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void SetBit(std::vector<uint64_t>& bits, size_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }
size_t BitWords(size_t count) { return (count + 63) / 64; }

// Counts the bits without a library call (the build targets processors
// that may lack the instruction).
uint32_t BitCount(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555);
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<uint32_t>((x * 0x0101010101010101) >> 56);
}

uint32_t KeyOf(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
uint32_t LowHalf(uint64_t value) { return static_cast<uint32_t>(value); }

// A stable sort of `count` words by their high halves, three radix passes of
// 11, 11 and 10 bits between `lines` and `scratch`. Returns where the sorted
// words are. A log that arrives in key order is left as it is.
uint64_t* SortByKey(uint64_t* lines, uint64_t* scratch, size_t count) {
  if (std::is_sorted(lines, lines + count)) return lines;
  constexpr int passes = 3;
  constexpr int shifts[passes] = {32, 43, 54};
  constexpr uint64_t masks[passes] = {0x7FF, 0x7FF, 0x3FF};
  constexpr size_t buckets = 2048;
  std::vector<size_t> counts(passes * buckets, 0);
  for (size_t i = 0; i < count; ++i) {
    uint64_t value = lines[i];
    for (int p = 0; p < passes; ++p) ++counts[p * buckets + ((value >> shifts[p]) & masks[p])];
  }
  uint64_t* from = lines;
  uint64_t* to = scratch;
  for (int p = 0; p < passes; ++p) {
    size_t* start = &counts[p * buckets];
    // A digit that every line shares orders nothing.
    if (std::find(start, start + buckets, count) != start + buckets) continue;
    size_t sum = 0;
    for (size_t d = 0; d < buckets; ++d) sum += std::exchange(start[d], sum);
    for (size_t i = 0; i < count; ++i) {
      uint64_t value = from[i];
      to[start[(value >> shifts[p]) & masks[p]]++] = value;
    }
    std::swap(from, to);
  }
  return from;
}

// From the sorted lines: the first line of every key goes to `firstLines` (in
// key order), every later line of a key is marked as a duplicate, and the
// keys that repeat are noted by their place in key order. Returns the number
// of keys.
uint32_t KeepFirstLines(const uint64_t* sorted, size_t count, uint64_t* firstLines,
                        std::vector<uint64_t>& duplicateLines, std::vector<uint64_t>& repeatedKeys) {
  uint32_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    uint64_t value = sorted[i];
    if (kept > 0 && KeyOf(value) == KeyOf(firstLines[kept - 1])) {
      SetBit(duplicateLines, LowHalf(value));
      SetBit(repeatedKeys, kept - 1);
    } else {
      firstLines[kept++] = value;
    }
  }
  return kept;
}

// Node numbers are the ranks of the kept lines: node n is the n-th line that
// is not a duplicate. With the count of duplicates before each word of the
// bit set, every rank is a look-up and a bit count.
struct LineRanks {
  const std::vector<uint64_t>& duplicateLines;
  std::vector<uint32_t> duplicatesBefore;

  explicit LineRanks(const std::vector<uint64_t>& duplicates)
      : duplicateLines(duplicates), duplicatesBefore(duplicates.size()) {
    uint32_t total = 0;
    for (size_t w = 0; w < duplicates.size(); ++w) {
      duplicatesBefore[w] = total;
      total += BitCount(duplicates[w]);
    }
  }
  uint32_t NodeNumber(uint32_t keptLine) const {
    uint64_t below = duplicateLines[keptLine >> 6] & ((uint64_t{1} << (keptLine & 63)) - 1);
    return keptLine + 1 - duplicatesBefore[keptLine >> 6] - BitCount(below);
  }
};

// The stack of the two walks below, with room for every key; only the part
// that a walk uses is ever touched.
struct NodeStack {
  std::unique_ptr<uint32_t[]> nodes;
  explicit NodeStack(uint32_t keyCount) : nodes(new uint32_t[size_t{keyCount} + 1]) {}
};

// How far ahead the node walk works out node numbers and asks for the
// image's cache lines: the nodes are scattered over the image, so each write
// would otherwise wait for memory.
constexpr uint32_t lookAhead = 16;

// The keys in key order, each with its node number (its first appearance)
// as priority. Walking them left to right keeps the right spine of the tree
// built so far on a stack; a new key pops the spine's nodes that appeared
// after it (they become its left subtree) and hangs as the right child of the
// node left on top. What stays on the stack are exactly the key's ancestors
// with smaller keys. On the way lines[j] turns from key << 32 | first line
// into that ancestor count << 32 | node.
void NumberNode(NodeImage image, uint64_t* lines, uint32_t j, const LineRanks& ranks) {
  uint32_t node = ranks.NodeNumber(LowHalf(lines[j]));
  lines[j] = (lines[j] & 0xFFFFFFFF00000000) | node;
  __builtin_prefetch(image.Node(node), 1);
}

void LinkNodes(NodeImage image, uint64_t* lines, uint32_t keyCount, const LineRanks& ranks, NodeStack& stack) {
  for (uint32_t j = 0; j < std::min(lookAhead, keyCount); ++j) NumberNode(image, lines, j, ranks);
  uint32_t* spine = stack.nodes.get();
  size_t size = 0;
  for (uint32_t j = 0; j < keyCount; ++j) {
    if (j + lookAhead < keyCount) NumberNode(image, lines, j + lookAhead, ranks);
    uint64_t value = lines[j];
    uint32_t node = LowHalf(value);
    uint32_t below = 0;
    while (size > 0 && spine[size - 1] > node) below = spine[--size];
    image.Set(node, keyAt, KeyOf(value));
    image.Set(node, logRecordAt, node);  // the n-th new key is also the n-th line of the new log
    image.Set(node, leftAt, below);
    image.Set(node, rightAt, 0);
    if (size > 0) image.Set(spine[size - 1], rightAt, node);
    lines[j] = static_cast<uint64_t>(size) << 32 | node;
    spine[size++] = node;
  }
}

// The same walk from the right counts the ancestors with larger keys. A new
// key reads the nodes from the root to its parent, as many as its depth; a
// repeated key also reads its own node. The worst case is the largest count.
uint32_t WorstCase(const uint64_t* lines, uint32_t keyCount, const std::vector<uint64_t>& repeatedKeys,
                   NodeStack& stack) {
  uint32_t* spine = stack.nodes.get();
  size_t size = 0;
  uint32_t worstCase = 0;
  for (uint32_t j = keyCount; j-- > 0;) {
    uint32_t node = LowHalf(lines[j]);
    while (size > 0 && spine[size - 1] > node) --size;
    uint32_t depth = KeyOf(lines[j]) + static_cast<uint32_t>(size);
    worstCase = std::max(worstCase, depth + static_cast<uint32_t>(BitSet(repeatedKeys, j)));
    spine[size++] = node;
  }
  return worstCase;
}

}  // namespace

Text PackTreeNode(const TreeNode& node) {
  return PackLong(node.key) + PackLong(node.logRecord) + PackLong(node.left) + PackLong(node.right);
}

TreeNode UnpackTreeNode(const Text& bytes, size_t at) {
  return TreeNode{UnpackLong(bytes, at + keyAt), UnpackLong(bytes, at + logRecordAt),
                  UnpackLong(bytes, at + leftAt), UnpackLong(bytes, at + rightAt)};
}

int64_t CountLogLines(const Text& name) {
  int f = FreeFileNumber();
  OpenFile(f, name, FileMode::Random, logRecordLength);
  int64_t length = FileLength(f);
  CloseFile(f);
  return length / logRecordLength;
}

uint32_t RecordKey(std::string_view record) {
  return HexTextToLong(record.substr(crcFieldOffset, crcFieldLength));
}

std::vector<uint64_t> KeyedLinesFor(size_t lineCount) {
  std::vector<uint64_t> lines;
  lines.reserve(3 * lineCount);
  return lines;
}

std::string_view TreeImage(const TreePlan& plan) {
  return std::string_view(reinterpret_cast<const char*>(plan.work.data()), size_t{plan.treeNodeCount} * treeNodeLength);
}

TreePlan PlanTree(std::vector<uint64_t> keyedLines) {
  TreePlan plan;
  size_t lineCount = keyedLines.size();
  plan.work = std::move(keyedLines);
  plan.work.resize(3 * lineCount);
  uint64_t* lines = plan.work.data();
  uint64_t* firstLines = lines + 2 * lineCount;

  plan.duplicateLines.assign(BitWords(lineCount), 0);
  std::vector<uint64_t> repeatedKeys(BitWords(lineCount), 0);
  const uint64_t* sorted = SortByKey(lines, lines + lineCount, lineCount);
  uint32_t keyCount = KeepFirstLines(sorted, lineCount, firstLines, plan.duplicateLines, repeatedKeys);
  plan.treeNodeCount = keyCount;
  plan.dupCount = static_cast<uint32_t>(lineCount - keyCount);

  // The image takes the first 2 * keyCount words, which the sort no longer
  // needs; a chain puts every key on the stack at once.
  NodeStack stack(keyCount);
  {
    LineRanks ranks(plan.duplicateLines);
    LinkNodes(NodeImage{reinterpret_cast<char*>(lines)}, firstLines, keyCount, ranks, stack);
  }
  plan.worstCase = WorstCase(firstLines, keyCount, repeatedKeys, stack);
  plan.work.resize(2 * size_t{keyCount});
  return plan;
}
