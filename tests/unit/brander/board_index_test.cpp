// The board's index read in-process, its verdicts held against plain
// oracles: a line-by-line reading of the log (the look-up scans it in
// pieces of a mebibyte for the CRC texts, so logs of several pieces, with
// matches on the seams, are what could go wrong), and a map of the keys a
// tree was built from (by Sylvane's own planner) for trees of every shape.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "board_index.h"
#include "crc32.h"
#include "files.h"
#include "harness.h"
#include "log_tree_reading.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The log read line by line: the very file a logged brand produced wins;
// else the first line that knows the picture.
IndexMatch LogOracle(const std::string& log, const IndexedPicture& picture) {
  IndexMatch first;
  for (const std::string& line : Split(log, '\n')) {
    std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 9 || f.size() > 10) continue;
    IndexVerdict verdict = IndexVerdict::NotFound;
    if (f[7] == picture.ownCrc && f[4] == std::to_string(picture.size) && f[3] == picture.fullPath) {
      verdict = IndexVerdict::BrandedHere;
    } else {
      const std::string& identity = f.size() == 10 ? f[9] : f[6];
      if (identity == picture.identity || identity == picture.ownCrc || f[7] == picture.ownCrc) {
        verdict = IndexVerdict::OnTheBoard;
      }
    }
    if (verdict == IndexVerdict::NotFound) continue;
    if (verdict == IndexVerdict::OnTheBoard && first.verdict != IndexVerdict::NotFound) continue;
    first.verdict = verdict;
    first.date = f[0];
    first.time = f[1];
    first.brandedName = f[2];
    first.board = f[8];
    if (verdict == IndexVerdict::BrandedHere) break;
  }
  return first;
}

IndexMatch LookUpFile(const std::string& path, const IndexedPicture& picture) {
  BoardIndex index = OpenBoardIndex(path);
  IndexMatch match = LookUpPicture(index, picture);
  if (index.f != 0) CloseFile(index.f);
  return match;
}

// Logs of a few mebibytes whose CRCs come from a small pool, so that most
// pictures match several lines, some none; old nine-field lines among them,
// names that start with a CRC text,
// and lines no Vexlo wrote (too few fields, one longer than a piece).
TEST(BoardIndexLog, FindsWhatALineByLineReadingFinds) {
  std::mt19937 random(24);
  auto crc = [&random] { return CrcText(static_cast<uint32_t>(random() % 40)); };
  ScratchDir dir;
  for (int round = 0; round < 3; ++round) {
    std::string log;
    for (int n = 0; n < 30000; ++n) {
      std::string size = std::to_string(random() % 3);
      std::string path = "/up/P" + std::to_string(random() % 3) + ".GIF";
      // Some uploads are named by a CRC text: a name field that starts like one.
      std::string name = random() % 4 == 0 ? crc() + ".GIF" : "P" + std::to_string(n) + ".GIF";
      std::string line = "2024-03-05\t" + std::to_string(n) + "\t" + name + "\t" + path + "\t" + size + "\t4x2x4\t" +
                         crc() + "\t" + crc() + "\tBoard " + std::to_string(n);
      if (random() % 4 != 0) line += "\t" + crc();
      if (random() % 50 == 0) line = "no fields\t" + crc();
      if (n == 12000 && round == 1) line = std::string(1536 * 1024, 'x') + "\t" + crc();
      log += line + "\n";
    }
    if (round == 2) log.pop_back();  // no line end after the last line
    WriteFileBytes(dir / "BOARD.LOG", log);
    for (int probe = 0; probe < 40; ++probe) {
      IndexedPicture picture;
      picture.identity = crc();
      picture.ownCrc = probe % 3 == 0 ? picture.identity : crc();
      picture.size = static_cast<int64_t>(random() % 3);
      picture.fullPath = "/up/P" + std::to_string(random() % 3) + ".GIF";
      SCOPED_TRACE("round " + std::to_string(round) + ", identity " + picture.identity + ", own " + picture.ownCrc);
      IndexMatch want = LogOracle(log, picture);
      IndexMatch got = LookUpFile(dir / "BOARD.LOG", picture);
      ASSERT_EQ(got.verdict, want.verdict);
      EXPECT_EQ(got.time, want.time) << "another line than the first that matches";
      EXPECT_EQ(got.brandedName, want.brandedName);
      EXPECT_EQ(got.board, want.board);
    }
  }
}

// The one line that knows the picture placed across the seam of the first
// two pieces (1 MiB), its CRC text before, on and after it.
TEST(BoardIndexLog, FindsTheOnlyMatchingLineWhereverItMeetsAPieceSeam) {
  const size_t seam = 1 << 20;
  const std::string match =
      "2024-03-05\t14:07:09\tHIT.GIF\t/up/HIT.GIF\t1\t4x2x4\tAAAAAAAA\tBBBBBBBB\tBoard\t0BADF00D\n";
  ScratchDir dir;
  for (long shift : {-200L, -60L, -57L, -50L, -1L, 0L, 1L, 500L}) {
    SCOPED_TRACE("the line starts " + std::to_string(shift) + " bytes from the seam");
    std::string log;
    const std::string filler =
        "2024-03-05\t00:00:00\tF.GIF\t/up/F.GIF\t1\t4x2x4\t11111111\t22222222\tBoard\t33333333\n";
    while (log.size() + filler.size() < seam + shift) log += filler;
    log += std::string(seam + shift - log.size() - 1, 'x') + "\n";  // a line of no fields up to the spot
    log += match;
    for (int n = 0; n < 100; ++n) log += filler;
    WriteFileBytes(dir / "BOARD.LOG", log);
    IndexedPicture picture;
    picture.identity = "0BADF00D";
    picture.ownCrc = "CCCCCCCC";
    picture.size = 1;
    picture.fullPath = "/up/PIC.GIF";
    IndexMatch got = LookUpFile(dir / "BOARD.LOG", picture);
    EXPECT_EQ(got.verdict, IndexVerdict::OnTheBoard);
    EXPECT_EQ(got.brandedName, "HIT.GIF");
  }
}

// Trees of every shape, built as Sylvane builds them: each key is found at
// the record of the line where it first appeared, and no other key is.
TEST(BoardIndexTree, FindsExactlyTheKeysItWasBuiltFrom) {
  std::mt19937 random(1993);
  struct Shape {
    const char* name;
    std::vector<uint32_t> keys;
  };
  std::vector<uint32_t> randomKeys;
  for (int n = 0; n < 5000; ++n) randomKeys.push_back(static_cast<uint32_t>(random() % 20000) * 7);
  std::vector<uint32_t> ascending, descending;
  for (uint32_t n = 0; n < 3000; ++n) {
    ascending.push_back(n * 7);
    descending.push_back(0xFFFFFFFF - n * 7);
  }
  const Shape shapes[] = {{"random with repeats", randomKeys},
                          {"ascending: a chain to the right", ascending},
                          {"descending: a chain to the left", descending},
                          {"one key, 0", {0}}};
  ScratchDir dir;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<uint64_t> keyed;
    std::map<uint32_t, uint32_t> records;  // key -> record number in the new log
    for (uint32_t i = 0; i < shape.keys.size(); ++i) {
      keyed.push_back(KeyedLine(shape.keys[i], i));
      records.emplace(shape.keys[i], static_cast<uint32_t>(records.size() + 1));
    }
    TreePlan plan = PlanTree(keyed);
    WriteFileBytes(dir / "NORVATH.TRE", std::string(TreeImage(plan)));
    for (uint32_t probe : {0u, 1u, 7u, 6u, 0xFFFFFFFFu, 0xFFFFFFF8u, shape.keys.back(), shape.keys.front() + 1}) {
      IndexedPicture picture;
      picture.identity = picture.ownCrc = CrcText(probe);
      IndexMatch match = LookUpFile(dir / "NORVATH.TRE", picture);
      auto known = records.find(probe);
      EXPECT_EQ(match.verdict, known == records.end() ? IndexVerdict::NotFound : IndexVerdict::OnTheBoard)
          << picture.identity;
      EXPECT_EQ(match.logRecord, known == records.end() ? 0u : known->second) << picture.identity;
    }
    // The identity and the own CRC are both looked for.
    IndexedPicture both;
    both.identity = "12345677";  // no key (keys are multiples of 7 or the top ones)
    both.ownCrc = CrcText(shape.keys.back());
    EXPECT_EQ(LookUpFile(dir / "NORVATH.TRE", both).logRecord, records.at(shape.keys.back()));
  }
}

// The identity: the CRC the last brand stored when it is eight hexadecimal
// digits, else the file's own after the cut.
TEST(PictureIdentity, IsTheStoredCrcOnlyWhenItIsOne) {
  struct Case {
    const char* name;
    const char* brandRecord;
    const char* stored;
    const char* identity;
  };
  const Case cases[] = {
      {"no brand", "", "", "0000ABCD"},
      {"a brand's CRC", "\x10\0\0\0", "1A2B3C4D", "1A2B3C4D"},
      {"in lower case", "\x10\0\0\0", "1a2b3c4d", "1A2B3C4D"},
      {"a brand without a CRC", "\x10\0\0\0", "", "0000ABCD"},
      {"not hexadecimal", "\x10\0\0\0", "1A2B3C4G", "0000ABCD"},
      {"too short", "\x10\0\0\0", "1A2B3C4", "0000ABCD"},
      {"a CRC text but no brand", "", "1A2B3C4D", "0000ABCD"},
  };
  for (const Case& c : cases) {
    GifFacts facts;
    facts.brandRecord = std::string(c.brandRecord, std::string(c.brandRecord).empty() ? 0 : 4);
    facts.storedCrcText = c.stored;
    facts.streamCrc = 0xABCD;
    EXPECT_EQ(PictureIdentity(facts), c.identity) << c.name;
  }
}

}  // namespace
