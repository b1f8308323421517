// The power-cut model on records written by hand: at the last point of each
// the model must build exactly the folders a cut may leave, no more and no
// fewer, for the changes that matter (a file made and renamed into place
// with and without its syncs, writes over synced pages, growth, a link and
// an unlink, the folder synced).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "power_cut.h"

namespace {

const std::string folder = "/board";

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string Open(int fd, const std::string& name, int flags) {
  return "open\t" + std::to_string(fd) + "\t" + std::to_string(flags) + "\t" + folder + "/" + name + "\n";
}
std::string Write(int fd, long at, const std::string& bytes) {
  return "write\t" + std::to_string(fd) + "\t" + std::to_string(at) + "\t" + Hex(bytes) + "\n";
}
std::string Sync(int fd) { return "sync\t" + std::to_string(fd) + "\n"; }
std::string Rename(const std::string& from, const std::string& to) {
  return "rename\t" + folder + "/" + from + "\t" + folder + "/" + to + "\n";
}
const std::string openFolder = "open\t9\t" + std::to_string(O_RDONLY | O_DIRECTORY) + "\t" + folder + "/.\n";
const int create = O_WRONLY | O_CREAT | O_EXCL;

std::set<FolderFiles> StatesAtEnd(const std::string& record, const FolderFiles& before) {
  PowerCutBudget every;
  every.statesAtSyncs = 1 << 20;
  std::vector<CutPoint> points = PowerCutPoints(record, folder, before, every);
  EXPECT_TRUE(points.back().runEnded);
  EXPECT_TRUE(points.back().everyState);
  std::set<FolderFiles> states;
  for (const CutState& state : points.back().states) states.insert(state.files);
  return states;
}

const std::string page(4096, 'o');
const std::string newPage(4096, 'n');

TEST(PowerCutModel, BuildsExactlyTheFoldersACutMayLeave) {
  struct Case {
    const char* name;
    std::string record;
    FolderFiles before;
    std::set<FolderFiles> states;
  } cases[] = {
      {"made, synced, renamed over the old one, folder not synced",
       Open(3, "A.TMP", create) + Write(3, 0, "new") + Sync(3) + Rename("A.TMP", "A"),
       {{"A", "old"}},
       {{{"A", "old"}}, {{"A", "old"}, {"A.TMP", "new"}}, {{"A", "new"}}}},
      {"the same with the folder synced after the rename",
       Open(3, "A.TMP", create) + Write(3, 0, "new") + Sync(3) + Rename("A.TMP", "A") + openFolder + Sync(9),
       {{"A", "old"}},
       {{{"A", "new"}}}},
      {"renamed without its own sync: any prefix of what it was given",
       Open(3, "A.TMP", create) + Write(3, 0, "new") + Rename("A.TMP", "A") + openFolder + Sync(9),
       {{"A", "old"}},
       {{{"A", ""}}, {{"A", "new"}}}},
      {"written over two synced pages: any of them, not half of one",
       Open(3, "A", O_RDWR) + Write(3, 4000, std::string(200, 'n')),
       {{"A", page + page}},
       {{{"A", page + page}},
        {{"A", page.substr(0, 4000) + std::string(96, 'n') + page}},
        {{"A", page + std::string(104, 'n') + page.substr(104)}},
        {{"A", page.substr(0, 4000) + std::string(200, 'n') + page.substr(104)}}}},
      {"grown past a page: kept up to a page edge or to its end",
       Open(3, "A", O_WRONLY) + Write(3, 3, newPage),
       {{"A", "old"}},
       {{{"A", "old"}}, {{"A", "old" + newPage.substr(0, 4093)}}, {{"A", "old" + newPage}}}},
      {"a link and an unlink after the folder's last sync: lost from some point on",
       "link\t/board/A\t/board/B\n" + Rename("C", "A"),
       {{"A", "a"}, {"C", "c"}},
       {{{"A", "a"}, {"C", "c"}}, {{"A", "a"}, {"B", "a"}, {"C", "c"}}, {{"A", "c"}, {"B", "a"}}}},
      {"names outside the folder are left out",
       "open\t3\t" + std::to_string(create) + "\t/elsewhere/X\n" + Write(3, 0, "x") + Sync(3) +
           "rename\t/elsewhere/X\t/elsewhere/Y\n",
       {{"A", "a"}},
       {{{"A", "a"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatesAtEnd(c.record, c.before), c.states);
  }
}

TEST(PowerCutModel, SamplesWithinTheBudgetAndKeepsTheExtremes) {
  // Forty synced pages each written over: 2^40 ways, far over any budget.
  std::string before(40 * 4096, 'o');
  std::string record = Open(3, "A", O_RDWR) + Write(3, 0, std::string(before.size(), 'n'));
  PowerCutBudget budget;
  budget.statesAtSyncs = 16;
  budget.sampledElsewhere = 3;
  std::vector<CutPoint> points = PowerCutPoints(record, folder, {{"A", before}}, budget);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FALSE(points[1].everyState);
  EXPECT_EQ(points[1].states.size(), 2u + 3u);
  const CutPoint& end = points.back();
  EXPECT_TRUE(end.sampled);
  EXPECT_EQ(end.states.size(), 2u + 16u);
  std::set<FolderFiles> states;
  for (const CutState& state : end.states) states.insert(state.files);
  EXPECT_TRUE(states.count({{"A", before}}));
  EXPECT_TRUE(states.count({{"A", std::string(before.size(), 'n')}}));
  // The same seed, the same sample.
  EXPECT_EQ(PowerCutPoints(record, folder, {{"A", before}}, budget).back().states, end.states);
}

// Names of one file stay one file: the model says so, and the folder made
// from the state has them as hard links, as a program that looks at link
// counts or at identity must find them.
TEST(PowerCutModel, HardLinksStayOneFile) {
  std::string record = "link\t/board/LOG\t/board/$OL\n" + Rename("$OL", "OLD");
  PowerCutBudget every;
  std::vector<CutPoint> points = PowerCutPoints(record, folder, {{"LOG", "lines"}, {"OLD", "old"}}, every);
  const CutState* renamed = nullptr;
  for (const CutState& state : points.back().states) {
    if (state.files.count("OLD") && state.files.at("OLD") == "lines") renamed = &state;
  }
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->sameFileAs, (std::map<std::string, std::string>{{"OLD", "LOG"}}));
  char pattern[] = "/tmp/power-cut-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string made = pattern;
  PutCutState(made, *renamed);
  struct stat log {
  }, old{};
  ASSERT_EQ(stat((made + "/LOG").c_str(), &log), 0);
  ASSERT_EQ(stat((made + "/OLD").c_str(), &old), 0);
  EXPECT_EQ(log.st_ino, old.st_ino);
  EXPECT_EQ(log.st_nlink, 2u);
  unlink((made + "/LOG").c_str());
  unlink((made + "/OLD").c_str());
  rmdir(made.c_str());
}

}  // namespace
