// Makes the indexes that bench/board_index_bench.sh looks pictures up in:
//
//   board_index_files DIR NODES LINES
//
// DIR/RANDOM.TRE  the tree Sylvane builds from NODES random CRCs
// DIR/CHAIN.TRE   the tree of NODES ascending CRCs: a chain, each node's
//                 right link the next node
// DIR/BOARD.LOG   a Vexlo /L log of LINES lines with random CRCs
//
// The trees are laid out by Sylvane's own planner, so they are the trees
// its conversion writes. None of them holds the CRC given in AVOID (the
// benchmark's picture), so every look-up goes all the way.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "log_tree.h"

namespace {

void WriteTree(const std::string& path, const std::vector<uint32_t>& keys) {
  TreePlanner planner = StartTreePlanner(keys.size());
  AddPlannedLines(planner, keys.data(), keys.size());
  TreePlan plan = FinishTreePlan(planner);
  std::string_view image = TreeImage(plan);
  std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: board_index_files DIR NODES LINES AVOID\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint32_t nodes = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const uint32_t lines = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const uint32_t avoid = HexTextToLong(argv[4]);
  std::mt19937 random(1993);
  std::vector<uint32_t> keys(nodes);
  for (uint32_t& key : keys) {
    do key = static_cast<uint32_t>(random());
    while (key == avoid);
  }
  WriteTree(dir + "/RANDOM.TRE", keys);
  // Ascending from 1; a picture above them all walks the whole chain.
  for (uint32_t n = 0; n < nodes; ++n) keys[n] = n + 1 >= avoid ? n + 2 : n + 1;
  WriteTree(dir + "/CHAIN.TRE", keys);
  keys = {};

  std::ofstream log(dir + "/BOARD.LOG", std::ios::binary);
  std::string line;
  for (uint32_t n = 1; n <= lines; ++n) {
    uint32_t before = 0, after = 0;
    do before = static_cast<uint32_t>(random()), after = static_cast<uint32_t>(random());
    while (before == avoid || after == avoid);
    const std::string name = "PIC" + std::to_string(n) + ".GIF";
    line = "2024-03-05\t14:07:09\t" + name + "\t/srv/bbs/uploads/" + name + "\t" + std::to_string(100000 + n % 900000) +
           "\t640x480x256\t" + CrcText(before) + "\t" + CrcText(after) + "\tThe Picture Palace\t" + CrcText(before) +
           "\n";
    log << line;
  }
  return 0;
}
