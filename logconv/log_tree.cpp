// Log records and the CRC tree, worked out in memory and written in one piece.
#include "log_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

uint32_t LoadLong(const char* at) {
  uint32_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, at, 4);
  } else {
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(at[i])) << (8 * i);
  }
  return value;
}

// The tree image with node n (1-based) at (n - 1) * 16. During planning the
// logRecord field holds scratch values (first the parent, then the depth);
// every node gets its real value before the image is handed out.
struct NodeImage {
  Text& bytes;
  char* Field(uint32_t node, size_t field) { return bytes.data() + size_t(node - 1) * treeNodeLength + field; }
  uint32_t Get(uint32_t node, size_t field) { return LoadLong(Field(node, field)); }
  void Set(uint32_t node, size_t field, uint32_t value) { StoreLong(Field(node, field), value); }
};

bool BitSet(const std::vector<uint64_t>& bits, uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void SetBit(std::vector<uint64_t>& bits, uint32_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }
size_t BitWords(size_t count) { return (count + 63) / 64; }

// A stable sort by key (the high halves): three radix passes of 11, 11 and
// 10 bits. A log that arrives in key order is left as it is.
void SortByKey(std::vector<uint64_t>& lines) {
  if (std::is_sorted(lines.begin(), lines.end())) return;
  constexpr int passes = 3;
  constexpr int shifts[passes] = {32, 43, 54};
  constexpr uint64_t masks[passes] = {0x7FF, 0x7FF, 0x3FF};
  constexpr size_t buckets = 2048;
  std::vector<size_t> counts(passes * buckets, 0);
  for (uint64_t value : lines) {
    for (int p = 0; p < passes; ++p) ++counts[p * buckets + ((value >> shifts[p]) & masks[p])];
  }
  std::vector<uint64_t> scratch(lines.size());
  std::vector<uint64_t>* from = &lines;
  std::vector<uint64_t>* to = &scratch;
  for (int p = 0; p < passes; ++p) {
    size_t* count = &counts[p * buckets];
    // A digit that every line shares orders nothing.
    if (std::find(count, count + buckets, lines.size()) != count + buckets) continue;
    size_t start = 0;
    for (size_t d = 0; d < buckets; ++d) {
      size_t n = count[d];
      count[d] = start;
      start += n;
    }
    for (uint64_t value : *from) (*to)[count[(value >> shifts[p]) & masks[p]]++] = value;
    std::swap(from, to);
  }
  if (from != &lines) lines.swap(scratch);
}

// After the sort: moves the first line of every key to the front (in key
// order), marks every later line of a key as a duplicate, and notes which
// keys repeat (by their place in key order). Returns the number of keys.
uint32_t KeepFirstLines(std::vector<uint64_t>& lines, std::vector<uint64_t>& duplicateLines,
                        std::vector<uint64_t>& repeatedKeys) {
  uint32_t kept = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    uint64_t value = lines[i];
    if (kept > 0 && (value >> 32) == (lines[kept - 1] >> 32)) {
      SetBit(duplicateLines, static_cast<uint32_t>(value));
      SetBit(repeatedKeys, kept - 1);
    } else {
      lines[kept++] = value;
    }
  }
  return kept;
}

// Node numbers are the ranks of the kept lines: node n is the n-th line that
// is not a duplicate. Counting the duplicates before each word of the bit
// set makes every rank a look-up and a population count.
struct LineRanks {
  const std::vector<uint64_t>& duplicateLines;
  std::vector<uint32_t> duplicatesBefore;

  explicit LineRanks(const std::vector<uint64_t>& duplicates)
      : duplicateLines(duplicates), duplicatesBefore(duplicates.size()) {
    uint32_t total = 0;
    for (size_t w = 0; w < duplicates.size(); ++w) {
      duplicatesBefore[w] = total;
      total += static_cast<uint32_t>(std::popcount(duplicates[w]));
    }
  }
  uint32_t NodeNumber(uint32_t keptLine) const {
    uint64_t below = duplicateLines[keptLine >> 6] & ((uint64_t{1} << (keptLine & 63)) - 1);
    return keptLine + 1 - duplicatesBefore[keptLine >> 6] - static_cast<uint32_t>(std::popcount(below));
  }
};

// Fills in every node's key and links. The keys come in key order; each new
// one hangs below the right spine of the tree built so far, at the place where
// the spine's node numbers (first appearances) pass its own: the part of the
// spine that came later becomes its left subtree. The parent links this needs
// live in the logRecord fields for now.
void LinkNodes(NodeImage image, const std::vector<uint64_t>& firstLines, uint32_t keyCount,
               const LineRanks& ranks, const std::vector<uint64_t>& repeatedKeys,
               std::vector<uint64_t>& repeatedNodes) {
  uint32_t spineEnd = 0;
  for (uint32_t j = 0; j < keyCount; ++j) {
    uint32_t node = ranks.NodeNumber(static_cast<uint32_t>(firstLines[j]));
    image.Set(node, keyAt, static_cast<uint32_t>(firstLines[j] >> 32));
    if (BitSet(repeatedKeys, j)) SetBit(repeatedNodes, node - 1);
    uint32_t parent = spineEnd;
    uint32_t below = 0;
    while (parent > node) {
      below = parent;
      parent = image.Get(parent, logRecordAt);
    }
    if (below != 0) {
      image.Set(node, leftAt, below);
      image.Set(below, logRecordAt, node);
    }
    if (parent != 0) image.Set(parent, rightAt, node);
    image.Set(node, logRecordAt, parent);
    spineEnd = node;
  }
}

// Walks the nodes in record order (every parent before its children), turns
// the scratch fields into depths and then into the real logRecord values,
// and returns the worst case. A new key reads the nodes from the root to its
// parent, as many as its own depth; a repeated key also reads its own node.
uint32_t SettleDepths(NodeImage image, uint32_t nodeCount, const std::vector<uint64_t>& repeatedNodes) {
  uint32_t worstCase = 0;
  if (nodeCount > 0) image.Set(1, logRecordAt, 0);
  for (uint32_t node = 1; node <= nodeCount; ++node) {
    uint32_t depth = image.Get(node, logRecordAt);
    uint32_t reads = depth + (BitSet(repeatedNodes, node - 1) ? 1 : 0);
    worstCase = std::max(worstCase, reads);
    if (uint32_t left = image.Get(node, leftAt)) image.Set(left, logRecordAt, depth + 1);
    if (uint32_t right = image.Get(node, rightAt)) image.Set(right, logRecordAt, depth + 1);
    // The n-th new key is also the n-th line of the new log.
    image.Set(node, logRecordAt, node);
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
  return HexTextToLong(Text(record.substr(crcFieldOffset, crcFieldLength)));
}

TreePlan PlanTree(std::vector<uint64_t> keyedLines) {
  TreePlan plan;
  size_t lineCount = keyedLines.size();
  plan.duplicateLines.assign(BitWords(lineCount), 0);
  SortByKey(keyedLines);
  std::vector<uint64_t> repeatedKeys(BitWords(lineCount), 0);
  uint32_t keyCount = KeepFirstLines(keyedLines, plan.duplicateLines, repeatedKeys);
  plan.treeNodeCount = keyCount;
  plan.dupCount = static_cast<uint32_t>(lineCount - keyCount);

  plan.treeImage.assign(size_t(keyCount) * treeNodeLength, '\0');
  NodeImage image{plan.treeImage};
  std::vector<uint64_t> repeatedNodes(BitWords(keyCount), 0);
  {
    LineRanks ranks(plan.duplicateLines);
    LinkNodes(image, keyedLines, keyCount, ranks, repeatedKeys, repeatedNodes);
  }
  std::vector<uint64_t>().swap(keyedLines);
  std::vector<uint64_t>().swap(repeatedKeys);
  plan.worstCase = SettleDepths(image, keyCount, repeatedNodes);
  return plan;
}
