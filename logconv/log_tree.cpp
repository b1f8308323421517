// Log records and the CRC tree, worked out in memory and written in one piece.
//
// The planner works in one block of three words (24 bytes) per line (the
// layout is in log_tree.h); besides it there are only bit sets and the stack
// of the node walks (at most 4 bytes a key, for a chain).
#include "log_tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "crc32.h"
#include "text.h"
#include "zeroed_block.h"

namespace {

// Offsets of the four fields within a node.
constexpr size_t keyAt = 0;
constexpr size_t logRecordAt = 4;
constexpr size_t leftAt = 8;
constexpr size_t rightAt = 12;

// The tree image with node n (1-based) at byte (n - 1) * 16.
struct NodeImage {
  char* bytes;
  char* Node(uint32_t node) const { return bytes + size_t(node - 1) * treeNodeLength; }
  void Set(uint32_t node, size_t field, uint32_t value) const { PackLongInto(Node(node) + field, value); }
};

bool BitSet(const std::vector<uint64_t>& bits, size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void SetBit(std::vector<uint64_t>& bits, size_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }
size_t BitWords(size_t count) { return (count + 63) / 64; }

uint32_t KeyOf(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
uint32_t LowHalf(uint64_t value) { return static_cast<uint32_t>(value); }

// A sort of `count` words by their high halves, three radix passes of 11,
// 11 and 10 bits between `lines` and `scratch`. Returns where the sorted words
// are. A log that arrives in key order is left as it is.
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

// The stack of the two walks below, with room for every key; only the part
// that a walk uses is ever touched.
struct NodeStack {
  std::unique_ptr<uint32_t[]> nodes;
  explicit NodeStack(uint32_t keyCount) : nodes(new uint32_t[size_t{keyCount} + 1]) {}
};

// How far ahead the node walk asks for the image's cache lines: the nodes
// are scattered over the image, so each write would otherwise wait for
// memory.
constexpr uint32_t lookAhead = 16;

// The keys in key order, each with its node number (its first appearance)
// as priority. Walking them left to right keeps the right spine of the tree
// built so far on a stack; a new key pops the spine's nodes that appeared
// after it (they become its left subtree) and hangs as the right child of the
// node left on top. What stays on the stack are exactly the key's ancestors
// with smaller keys. On the way lines[j] turns from key << 32 | node into
// that ancestor count << 32 | node.
void LinkNodes(NodeImage image, uint64_t* lines, uint32_t keyCount, NodeStack& stack) {
  for (uint32_t j = 0; j < std::min(lookAhead, keyCount); ++j) __builtin_prefetch(image.Node(LowHalf(lines[j])), 1);
  uint32_t* spine = stack.nodes.get();
  size_t size = 0;
  for (uint32_t j = 0; j < keyCount; ++j) {
    if (j + lookAhead < keyCount) __builtin_prefetch(image.Node(LowHalf(lines[j + lookAhead])), 1);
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
uint32_t WorstCase(const uint64_t* lines, uint32_t keyCount, const std::vector<uint64_t>& repeatedNodes,
                   NodeStack& stack) {
  uint32_t* spine = stack.nodes.get();
  size_t size = 0;
  uint32_t worstCase = 0;
  for (uint32_t j = keyCount; j-- > 0;) {
    uint32_t node = LowHalf(lines[j]);
    while (size > 0 && spine[size - 1] > node) --size;
    uint32_t depth = KeyOf(lines[j]) + static_cast<uint32_t>(size);
    // The node's bit lies anywhere in the set: it is read only for a node
    // deep enough that it could raise the worst case.
    if (depth >= worstCase) {
      worstCase = std::max(worstCase, depth + static_cast<uint32_t>(BitSet(repeatedNodes, node - 1)));
    }
    spine[size++] = node;
  }
  return worstCase;
}

}  // namespace

uint32_t RecordKey(std::string_view record) { return HexTextToLong(record.substr(crcFieldOffset, crcFieldLength)); }

void PlannerBlock::operator()(uint64_t* words) const { GiveBackZeroedBlock(words, bytes); }

namespace {

// Spreads the keys over the set: logs whose keys crowd together (small
// numbers, evenly spaced CRCs) must not pile up in a few places.
uint32_t MixKey(uint32_t key) {
  key ^= key >> 16;
  key *= 0x85EBCA6B;
  key ^= key >> 13;
  key *= 0xC2B2AE35;
  key ^= key >> 16;
  return key;
}

// How far ahead the key set asks for the slots of the lines to come.
constexpr size_t keySetLookAhead = 16;

}  // namespace

namespace {

uint64_t* KeySlot(const TreePlanner& planner, uint32_t key) {
  return planner.work.get() + ((uint64_t{MixKey(key)} * planner.slotCount) >> 32);
}

void MakeKeySet(TreePlanner& planner) {
  uint64_t* end = planner.work.get() + planner.slotCount;
  // Taken in order and written at once, each page is handed over only once;
  // a look-up in a page never touched would first map the shared zero page
  // and the store would then copy it.
  std::fill(planner.work.get(), end, 0);
  for (uint32_t k = 0; k < planner.keyCount; ++k) {
    uint64_t* slot = KeySlot(planner, KeyOf(planner.firstLines[k]));
    while (*slot != 0) {
      if (++slot == end) slot = planner.work.get();
    }
    *slot = planner.firstLines[k];
  }
  planner.keySetMade = true;
}

void AddToKeySet(TreePlanner& planner, const uint32_t* keys, size_t count) {
  uint64_t* end = planner.work.get() + planner.slotCount;
  for (size_t i = 0; i < std::min(keySetLookAhead, count); ++i) __builtin_prefetch(KeySlot(planner, keys[i]), 1);
  for (size_t i = 0; i < count; ++i) {
    if (i + keySetLookAhead < count) __builtin_prefetch(KeySlot(planner, keys[i + keySetLookAhead]), 1);
    uint32_t key = keys[i];
    uint64_t* slot = KeySlot(planner, key);
    for (;;) {
      uint64_t taken = *slot;
      if (taken == 0) {
        ++planner.keyCount;
        *slot = planner.firstLines[planner.keyCount - 1] = KeyedLine(key, planner.keyCount);
        break;
      }
      if (KeyOf(taken) == key) {
        SetBit(planner.duplicateLines, planner.linesIn);
        SetBit(planner.repeatedNodes, LowHalf(taken) - 1);
        break;
      }
      if (++slot == end) slot = planner.work.get();
    }
    ++planner.linesIn;
  }
}

}  // namespace

TreePlanner StartTreePlanner(size_t lineCount) {
  TreePlanner planner;
  // At most half the slots are ever taken (and there are only 2^32 keys).
  planner.slotCount = std::min<uint64_t>(2 * uint64_t{lineCount}, uint64_t{1} << 32);
  planner.duplicateLines.assign(BitWords(lineCount), 0);
  planner.repeatedNodes.assign(BitWords(lineCount), 0);
  if (lineCount > SIZE_MAX / (3 * sizeof(uint64_t))) throw std::bad_alloc();
  const size_t bytes = std::max<size_t>(3 * lineCount, 1) * sizeof(uint64_t);
  void* block = TakeZeroedBlock(bytes);
  if (block == nullptr) throw std::bad_alloc();
  planner.work = PlannerWords(static_cast<uint64_t*>(block), PlannerBlock{bytes});
  planner.firstLines = planner.work.get() + 2 * lineCount;
  return planner;
}

void AddPlannedLines(TreePlanner& planner, const uint32_t* keys, size_t count) {
  size_t i = 0;
  if (!planner.keySetMade) {
    // Keys that only grow are all new.
    for (; i < count; ++i) {
      if (planner.keyCount > 0 && keys[i] <= KeyOf(planner.firstLines[planner.keyCount - 1])) break;
      ++planner.keyCount;
      planner.firstLines[planner.keyCount - 1] = KeyedLine(keys[i], planner.keyCount);
    }
    planner.linesIn += i;
    if (i == count) return;
    MakeKeySet(planner);
  }
  AddToKeySet(planner, keys + i, count - i);
}

TreePlan FinishTreePlan(TreePlanner& planner) {
  uint64_t* lines = planner.work.get();
  uint64_t* firstLines = planner.firstLines;
  uint32_t keyCount = planner.keyCount;
  // The sort's other half and then the image take the first words, which the
  // key set no longer needs.
  const uint64_t* sorted = SortByKey(firstLines, lines, keyCount);
  if (sorted != firstLines) std::memcpy(firstLines, sorted, size_t{keyCount} * sizeof(uint64_t));
  // A chain puts every key on the stack at once.
  NodeStack stack(keyCount);
  LinkNodes(NodeImage{reinterpret_cast<char*>(lines)}, firstLines, keyCount, stack);
  TreePlan plan;
  plan.worstCase = WorstCase(firstLines, keyCount, planner.repeatedNodes, stack);
  plan.treeNodeCount = keyCount;
  plan.dupCount = static_cast<uint32_t>(planner.linesIn - keyCount);
  plan.work = std::move(planner.work);
  plan.duplicateLines = std::move(planner.duplicateLines);
  return plan;
}

std::string_view TreeImage(const TreePlan& plan) {
  return std::string_view(reinterpret_cast<const char*>(plan.work.get()), size_t{plan.treeNodeCount} * treeNodeLength);
}
