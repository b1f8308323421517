// The planned tree against the tree that inserting line by line on disk builds.
#include "log_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "log_builder.h"
#include "log_reference.h"
#include "log_tree_reading.h"

namespace {

std::vector<uint64_t> KeyedLinesOf(const std::vector<uint32_t>& keys) {
  std::vector<uint64_t> lines;
  for (size_t i = 0; i < keys.size(); ++i) lines.push_back(KeyedLine(keys[i], static_cast<uint32_t>(i)));
  return lines;
}

// The three files as the plan decides them. An empty log leaves the tree file
// with the zero root record that the run writes before the first line.
struct PlannedFiles {
  std::string newLog, tree, dups;
  TreePlan plan;
};

PlannedFiles PlanFiles(const std::string& log, const std::vector<uint32_t>& keys) {
  PlannedFiles out;
  out.plan = PlanTree(KeyedLinesOf(keys));
  out.tree = out.plan.treeNodeCount == 0 ? std::string(16, '\0') : std::string(TreeImage(out.plan));
  for (uint32_t i = 0; i < keys.size(); ++i) {
    (IsDuplicateLine(out.plan, i) ? out.dups : out.newLog) += log.substr(size_t{i} * 70, 70);
  }
  return out;
}

void ExpectSameAsReference(const std::string& log, const std::vector<uint32_t>& keys) {
  ReferenceOutput want = ReferenceConvert(log);
  PlannedFiles got = PlanFiles(log, keys);
  EXPECT_EQ(got.plan.worstCase, want.worstCase);
  EXPECT_EQ(got.plan.treeNodeCount, want.treeNodeCount);
  EXPECT_EQ(got.plan.treeNodeCount, want.keptCount);
  EXPECT_EQ(got.plan.dupCount, want.dupCount);
  // Compared as booleans: a mismatch in megabytes of bytes helps nobody.
  EXPECT_TRUE(got.tree == want.tree) << "tree file differs";
  EXPECT_TRUE(got.newLog == want.newLog) << "new log differs";
  EXPECT_TRUE(got.dups == want.dups) << "duplicates file differs";
}

struct KeyOrder {
  const char* name;
  std::vector<uint32_t> keys;
};

std::vector<uint32_t> FewKeysManyLines() {
  std::mt19937 random(7);
  const uint32_t keys[] = {0x10, 0x0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x10, 0x12345678};
  std::vector<uint32_t> out;
  for (int i = 0; i < 3000; ++i) out.push_back(keys[random() % 7]);
  return out;
}

// Smallest and largest keys in turn: every new key goes one level deeper,
// alternately to the right and to the left.
std::vector<uint32_t> ZigZag(uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(i % 2 == 0 ? i / 2 : 0xFFFFFFFF - i / 2);
  return out;
}

std::vector<uint32_t> EachTwice(const std::vector<uint32_t>& keys) {
  std::vector<uint32_t> out;
  for (uint32_t k : keys) out.insert(out.end(), {k, k});
  return out;
}

std::vector<uint32_t> Then(std::vector<uint32_t> keys, std::vector<uint32_t> more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const KeyOrder keyOrders[] = {
    {"EmptyLog", {}},
    {"OneLine", {0xCBF43926}},
    {"OneKeyThrice", {7, 7, 7}},
    {"FiveThreeFive", {5, 3, 5}},
    {"OneToFour", {1, 2, 3, 4}},
    {"ExtremeKeys", {0x80000000, 0, 0xFFFFFFFF, 0x7FFFFFFF, 0, 0xFFFFFFFF, 1, 0xFFFFFFFE}},
    {"KeyZeroFirst", {0, 5, 0, 3, 0}},
    {"Ascending", AscendingKeys(1000)},
    {"Descending", DescendingKeys(1000)},
    {"AscendingEachTwice", EachTwice(AscendingKeys(700, 0))},
    {"ChainThenItsDeepestKey", Then(AscendingKeys(600, 100), {699, 100, 699})},
    {"ZigZag", ZigZag(1000)},
    {"RandomNoRepeats", RandomKeys(5000, 2, 0.0)},
    {"RandomThirdRepeated", RandomKeys(5000, 1, 0.3)},
    {"RandomMostlyRepeated", RandomKeys(4000, 3, 0.9)},
    {"FewKeysManyLines", FewKeysManyLines()},
};

void PrintTo(const KeyOrder& order, std::ostream* out) { *out << order.name; }

class TreeAgainstReference : public ::testing::TestWithParam<KeyOrder> {};

TEST_P(TreeAgainstReference, SameFilesAndWorstCase) {
  const std::vector<uint32_t>& keys = GetParam().keys;
  ExpectSameAsReference(LogOfKeys(keys), keys);
}

INSTANTIATE_TEST_SUITE_P(KeyOrders, TreeAgainstReference, ::testing::ValuesIn(keyOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// The small trees written out node by node, independently of the reference.
struct SmallTree {
  std::vector<uint32_t> keys;
  std::vector<TreeNode> nodes;
  uint32_t worstCase;
  std::vector<uint32_t> duplicateLines;  // 0-based
};

TEST(PlanTree, SmallTreesNodeByNode) {
  const SmallTree cases[] = {
      {{5, 3, 5}, {{5, 1, 2, 0}, {3, 2, 0, 0}}, 1, {2}},
      {{1, 2, 3, 4}, {{1, 1, 0, 2}, {2, 2, 0, 3}, {3, 3, 0, 4}, {4, 4, 0, 0}}, 3, {}},
      {{9}, {{9, 1, 0, 0}}, 0, {}},
      {{0, 0}, {{0, 1, 0, 0}}, 1, {1}},
      // 4 is the root; 2 and 6 its children; 2 repeated after the tree grew.
      {{4, 6, 2, 2, 7, 1}, {{4, 1, 3, 2}, {6, 2, 0, 4}, {2, 3, 5, 0}, {7, 4, 0, 0}, {1, 5, 0, 0}}, 2, {3}},
  };
  for (const SmallTree& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    TreePlan plan = PlanTree(KeyedLinesOf(c.keys));
    std::string image(TreeImage(plan));
    ASSERT_EQ(image.size(), c.nodes.size() * 16);
    for (size_t n = 0; n < c.nodes.size(); ++n) {
      TreeNode node = UnpackTreeNode(image, n * 16);
      EXPECT_EQ(node.key, c.nodes[n].key) << "record " << n + 1;
      EXPECT_EQ(node.logRecord, c.nodes[n].logRecord) << "record " << n + 1;
      EXPECT_EQ(node.left, c.nodes[n].left) << "record " << n + 1;
      EXPECT_EQ(node.right, c.nodes[n].right) << "record " << n + 1;
    }
    EXPECT_EQ(plan.worstCase, c.worstCase);
    std::vector<uint32_t> duplicates;
    for (uint32_t i = 0; i < c.keys.size(); ++i) {
      if (IsDuplicateLine(plan, i)) duplicates.push_back(i);
    }
    EXPECT_EQ(duplicates, c.duplicateLines);
    EXPECT_EQ(plan.dupCount, c.duplicateLines.size());
  }
}

TEST(PlanTree, NodesAreLittleEndianOnDisk) {
  TreePlan plan = PlanTree(KeyedLinesOf({0x11223344, 0x55667788}));
  EXPECT_EQ(TreeImage(plan), std::string("\x44\x33\x22\x11\x01\0\0\0\0\0\0\0\x02\0\0\0"
                                         "\x88\x77\x66\x55\x02\0\0\0\0\0\0\0\0\0\0\0",
                                         32));
}

// Chains longer than 16 bits: the worst case is the chain's length less one
// (a repeat of its last key reads every node), never a wrapped number.
TEST(PlanTree, LongChainsDoNotWrapTheWorstCase) {
  struct Chain {
    const char* name;
    std::vector<uint32_t> keys;
    uint32_t worstCase;
    uint32_t nodes;
  };
  const Chain chains[] = {
      {"ascending 40000", AscendingKeys(40000), 39999, 40000},
      {"descending 40000", DescendingKeys(40000), 39999, 40000},
      {"ascending 70000, last key again", Then(AscendingKeys(70000), {70000}), 70000, 70000},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.name);
    TreePlan plan = PlanTree(KeyedLinesOf(c.keys));
    EXPECT_EQ(plan.worstCase, c.worstCase);
    EXPECT_EQ(plan.treeNodeCount, c.nodes);
  }
}

// The key comes from bytes 61-68 only, through the hexadecimal parser.
TEST(RecordKey, ReadsTheCrcFieldOnly) {
  struct Field {
    std::string crcField;
    uint32_t key;
  };
  const Field fields[] = {
      {"CBF43926", 0xCBF43926}, {"00000000", 0}, {"FFFFFFFF", 0xFFFFFFFF}, {"123400AB", 0x123400AB},
      {"-1234567", 0},          {"--------", 0}, {"0000000F", 0xF},        {"F0000000", 0xF0000000},
  };
  for (const Field& f : fields) {
    std::string record = LogRecordBytes(std::string(60, 'F'), f.crcField, 0x4646);
    EXPECT_EQ(RecordKey(record), f.key) << f.crcField;
  }
}

// Odd fields on the way from the record to the tree: "-" fields are key 0,
// the same key as "00000000", so they repeat each other.
TEST(RecordKey, OddFieldsGiveTheReferenceTree) {
  const std::string fields[] = {"-0000001", "00000000", "FFFFFFFF", "--------", "80000000", "FFFFFFFF", "-FFFFFFF"};
  std::string log;
  std::vector<uint32_t> keys;
  uint16_t serial = 0;
  for (const std::string& field : fields) {
    std::string record = LogRecordBytes(std::string(60, static_cast<char>(serial)), field, serial);
    ++serial;
    log += record;
    keys.push_back(RecordKey(record));
  }
  ExpectSameAsReference(log, keys);
}

TEST(CountLogLines, WholeRecordsOnly) {
  ScratchDir dir;
  WorkingDir here(dir.path());
  for (size_t length : {0, 69, 70, 139, 140, 7000}) {
    WriteFileBytes(dir / "NORVATH.LOG", std::string(length, 'x'));
    EXPECT_EQ(CountLogLines("NORVATH.LOG"), static_cast<int64_t>(length / 70)) << length << " bytes";
    EXPECT_EQ(ReadFileBytes(dir / "NORVATH.LOG").size(), length);
  }
}

}  // namespace
