// The README's example sessions are real: every block marked
//
//   <!-- transcript: NAME -->
//   ```console
//   $ command
//   what it printed
//   ```
//
// is run again here, its "$ " lines in order by one shell in a fresh folder
// (set up for NAME) with the built programs first on the PATH and the clock
// frozen, and the block must match what they print now. When the programs
// change, run this test with README_TRANSCRIPTS=update to rewrite the
// blocks, and read the difference before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "fixed_clock_run.h"
#include "harness.h"
#include "log_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string readmePath = std::string(SOURCE_TREE) + "/README.md";
const std::string startMark = "<!-- transcript: ";
const std::string fenceOpen = "```console\n";
const std::string fenceClose = "```\n";
const std::string prompt = "$ ";
// Printed by the shell before each command, to cut the output apart.
const std::string commandMark = "\x1e\n";

// The upload tester's log for the Sylvane example: five pictures, two of
// them logged twice.
std::string TesterLog() {
  struct Entry {
    const char* text;
    const char* crc;
  };
  const Entry entries[] = {
      {"SUNSET.GIF    640x480x256   12-02-93 JOHN DOE", "1A2B3C4D"},
      {"HARBOUR.GIF   800x600x256   12-02-93 JANE ROE", "0BADF00D"},
      {"SUNSET.GIF    640x480x256   12-03-93 MAX MUSTER", "1A2B3C4D"},
      {"CASTLE.GIF    320x200x16    12-03-93 JOHN DOE", "FFFFFFFF"},
      {"HARBOUR2.GIF  800x600x256   12-04-93 SYSOP", "0BADF00D"},
  };
  std::string log;
  for (const Entry& entry : entries) log += LogRecordBytes(entry.text, entry.crc, 0x0A0D);
  return log;
}

// The upload processor's script as the README shows it.
std::string UploadScript() {
  const std::string readme = ReadFileBytes(readmePath);
  const std::string mark = "<!-- script: upload-check -->\n```sh\n";
  size_t start = readme.find(mark);
  if (start == std::string::npos) return "";
  start += mark.size();
  return readme.substr(start, readme.find("\n```\n", start) + 1 - start);
}

// What each example finds in its folder before its first command.
const std::map<std::string, std::function<void(const ScratchDir&)>> setups = {
    {"vexlo",
     [](const ScratchDir& dir) {
       fs::copy_file(std::string(SOURCE_TREE) + "/samples/WELCOME.GIF", dir / "welcome.gif");
     }},
    {"upload",
     [](const ScratchDir& dir) {
       fs::create_directory(dir / "uploads");
       fs::copy_file(std::string(SOURCE_TREE) + "/samples/WELCOME.GIF", dir / "uploads/welcome.gif");
       WriteFileBytes(dir / "uploads/notes.gif", "not a picture\n");
       WriteFileBytes(dir / "upload-check", UploadScript());
       fs::permissions(dir / "upload-check", fs::perms::owner_all);
     }},
    {"check",
     [](const ScratchDir& dir) {
       fs::create_directories(dir / "uploads/old");
       const std::string welcome = ReadFileBytes(std::string(SOURCE_TREE) + "/samples/WELCOME.GIF");
       WriteFileBytes(dir / "uploads/welcome.gif", welcome);
       WriteFileBytes(dir / "uploads/old/WELCOME2.GIF", welcome + "bytes after the trailer");
       WriteFileBytes(dir / "uploads/cut.gif", welcome.substr(0, 2000));
       WriteFileBytes(dir / "uploads/notes.gif", "not a picture\n");
     }},
    {"pradel", [](const ScratchDir&) {}},
    {"sylvane", [](const ScratchDir& dir) { WriteFileBytes(dir / "NORVATH.LOG", TesterLog()); }},
};

struct Block {
  std::string name;
  size_t bodyStart = 0;  // just after the opening fence
  size_t bodyEnd = 0;    // at the closing fence
  std::vector<std::string> commands;
};

std::vector<Block> FindBlocks(const std::string& readme) {
  std::vector<Block> blocks;
  for (size_t at = readme.find(startMark); at != std::string::npos; at = readme.find(startMark, at + 1)) {
    Block block;
    size_t nameEnd = readme.find(" -->\n", at);
    block.name = readme.substr(at + startMark.size(), nameEnd - at - startMark.size());
    size_t fence = nameEnd + 5;
    if (readme.compare(fence, fenceOpen.size(), fenceOpen) != 0) {
      ADD_FAILURE() << "no ```console after the mark of " << block.name;
      continue;
    }
    block.bodyStart = fence + fenceOpen.size();
    block.bodyEnd = readme.find("\n" + fenceClose, block.bodyStart - 1) + 1;
    for (size_t line = block.bodyStart; line < block.bodyEnd; line = readme.find('\n', line) + 1) {
      if (readme.compare(line, prompt.size(), prompt) == 0) {
        block.commands.push_back(readme.substr(line + prompt.size(), readme.find('\n', line) - line - prompt.size()));
      }
    }
    blocks.push_back(block);
  }
  return blocks;
}

// The block's commands run now, as the block should read.
std::string FreshBody(const Block& block) {
  auto setup = setups.find(block.name);
  if (setup == setups.end()) {
    ADD_FAILURE() << "no set-up for the example " << block.name;
    return "";
  }
  ScratchDir work;
  ScratchDir scriptDir;
  setup->second(work);
  std::string script = "exec 2>&1\n";
  // The mark keeps $? of the command before it.
  for (const std::string& command : block.commands) {
    script += "status=$?; printf '\\036\\n'; (exit $status)\n" + command + "\n";
  }
  WriteFileBytes(scriptDir / "session.sh", script);

  const std::string programs = fs::path(VEXLO_PATH).parent_path().string();
  const char* path = std::getenv("PATH");
  RunResult run = RunAtFrozenMoment(
      "/bin/sh", {scriptDir / "session.sh"}, "", work.path(),
      {{"PATH", programs + ":" + (path ? path : "/usr/bin:/bin")}, {"LC_ALL", "C.UTF-8"}, {"VEXLO_BOARD", ""}});
  std::string body;
  size_t at = run.transcript.find(commandMark);
  for (const std::string& command : block.commands) {
    if (at == std::string::npos) break;
    size_t next = run.transcript.find(commandMark, at + commandMark.size());
    std::string output = run.transcript.substr(
        at + commandMark.size(), next == std::string::npos ? std::string::npos : next - at - commandMark.size());
    if (!output.empty() && output.back() != '\n') output += "\n";
    body += prompt + command + "\n" + output;
    at = next;
  }
  return body;
}

TEST(ReadmeTranscripts, EveryExampleShowsWhatTheProgramsPrintNow) {
  if (FaketimePath().empty()) GTEST_SKIP() << "faketime is not installed";
  const std::string readme = ReadFileBytes(readmePath);
  std::vector<Block> blocks = FindBlocks(readme);
  ASSERT_GE(blocks.size(), 3u) << "the README shows a session of each program";

  std::string updated;
  size_t copied = 0;
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.name);
    EXPECT_FALSE(block.commands.empty());
    std::string shown = readme.substr(block.bodyStart, block.bodyEnd - block.bodyStart);
    std::string fresh = FreshBody(block);
    EXPECT_EQ(shown, fresh) << "README_TRANSCRIPTS=update rewrites the block";
    updated += readme.substr(copied, block.bodyStart - copied) + fresh;
    copied = block.bodyEnd;
  }
  updated += readme.substr(copied);
  const char* mode = std::getenv("README_TRANSCRIPTS");
  if (mode && std::string(mode) == "update" && updated != readme) WriteFileBytes(readmePath, updated);
}

// vexlo(1) shows the same script, line for line, as the manual renders it.
TEST(ReadmeTranscripts, TheManualPageShowsTheSameUploadScript) {
  if (std::system("command -v mandoc > /dev/null") != 0) {
    GTEST_SKIP() << "mandoc is not installed";
  }
  const std::string script = UploadScript();
  ASSERT_FALSE(script.empty()) << "no upload-check script in the README";
  ScratchDir dir;
  std::string command = "mandoc -T ascii '" + std::string(SOURCE_TREE) + "/man/vexlo.1' > '" + (dir / "page") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Bold and underlined letters come as letter, backspace, letter.
  std::string page = std::regex_replace(ReadFileBytes(dir / "page"), std::regex(".\b"), "");
  std::stringstream rows(page);
  std::vector<std::string> trimmed;
  for (std::string row; std::getline(rows, row);) {
    size_t first = row.find_first_not_of(' ');
    trimmed.push_back(first == std::string::npos ? "" : row.substr(first));
  }
  std::stringstream lines(script);
  std::vector<std::string> wanted;
  for (std::string line; std::getline(lines, line);) {
    size_t first = line.find_first_not_of(' ');
    wanted.push_back(first == std::string::npos ? "" : line.substr(first));
  }
  auto at = std::search(trimmed.begin(), trimmed.end(), wanted.begin(), wanted.end());
  EXPECT_NE(at, trimmed.end()) << "vexlo.1 does not show the README's script:\n" << script;
}

}  // namespace

namespace {

// The README's set-up: the two commands that build and test, and try Vexlo,
// come before installing (whose package must first be built); every build
// it shows compiles in parallel; the CMake version it asks for is the one
// the presets need.
TEST(ReadmeSetUp, ComesFirstBuildsInParallelAndNamesTheCMakeItNeeds) {
  const std::string readme = ReadFileBytes(readmePath);
  size_t installing = readme.find("\n## Installing\n");
  ASSERT_NE(installing, std::string::npos);
  for (const char* command : {"    cmake --workflow --preset default", "    tools/try-vexlo"}) {
    size_t at = readme.find(command);
    EXPECT_LT(at, installing) << command << " is not given before Installing";
  }
  EXPECT_GT(readme.find("dpkg -i"), installing);

  std::stringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("cmake --build") == std::string::npos) continue;
    EXPECT_TRUE(line.find("--preset") != std::string::npos || line.find("--parallel") != std::string::npos)
        << "a build one compiler at a time: " << line;
  }

  std::smatch version;
  const std::string presets = ReadFileBytes(std::string(SOURCE_TREE) + "/CMakePresets.json");
  ASSERT_TRUE(std::regex_search(presets, version,
                                std::regex(R"re("cmakeMinimumRequired": \{ "major": (\d+), "minor": (\d+))re")));
  EXPECT_NE(readme.find("CMake " + version[1].str() + "." + version[2].str() + " or later"), std::string::npos);
}

}  // namespace
