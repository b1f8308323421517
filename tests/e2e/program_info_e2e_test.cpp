// --help and --version of the three programs, as the only argument: the text
// on standard output and exit code 0, with no screen, no key and no file;
// the version agrees with the banner; every other command line keeps its DOS
// meaning; and a standard output that cannot be written fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* command;
  std::string path;
  std::string version;  // what --version prints, without its line feed
};

const Program programs[] = {
    {"vexlo", VEXLO_PATH, "Vexlo 1.2"},
    {"pradel", PRADEL_PATH, "Pradel 2.0"},
    {"sylvane", SYLVANE_PATH, "Sylvane 1.2"},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Standard input is closed: a run that waited for a key would end with
// error 57, and one that drew a screen would print the banner.
TEST(ProgramInfo, AnswersAndEndsWithoutScreenKeyOrFile) {
  for (const Program& program : programs) {
    SCOPED_TRACE(program.command);
    ScratchDir dir;
    RunResult version = RunChild(program.path, {"--version"}, "", dir.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.transcript, program.version + "\n");
    EXPECT_EQ(version.errors, "");

    RunResult help = RunChild(program.path, {"--help"}, "", dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    std::vector<std::string> lines = Lines(help.transcript);
    ASSERT_GE(lines.size(), 3u) << help.transcript;
    EXPECT_EQ(lines.front().rfind("Usage: " + std::string(program.command), 0), 0u) << lines.front();
    EXPECT_NE(help.transcript.find("--help | --version"), std::string::npos);
    EXPECT_EQ(lines.back(), "See " + std::string(program.command) + "(1).");
    EXPECT_EQ(help.transcript.back(), '\n');
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;

    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// The README's synopsis of Vexlo names every option that the usage line of
// --help names, so that an option added to the program is added there too.
TEST(ProgramInfo, TheReadmeSynopsisNamesEveryOptionOfTheUsageLine) {
  ScratchDir dir;
  RunResult help = RunChild(VEXLO_PATH, {"--help"}, "", dir.path());
  const std::string usage = Lines(help.transcript).at(0);
  std::string synopsis;
  for (const std::string& line : Lines(ReadFileBytes(std::string(SOURCE_TREE) + "/README.md"))) {
    if (line.rfind("    vexlo PICTURE.GIF [", 0) == 0) synopsis = line;
  }
  ASSERT_FALSE(synopsis.empty()) << "no synopsis in README.md";
  int options = 0;
  for (size_t at = usage.find("[/"); at != std::string::npos; at = usage.find("[/", at + 1)) {
    const std::string option = usage.substr(at + 1, 2);  // "/X", "/L", ...
    EXPECT_NE(synopsis.find("[" + option), std::string::npos) << option << " is missing from: " << synopsis;
    ++options;
  }
  EXPECT_GT(options, 0) << usage;
}

// What --version says is what the banner of a real run says.
TEST(ProgramInfo, VersionIsTheBanners) {
  struct Case {
    const Program& program;
    std::vector<std::string> args;
    std::string input;
  };
  ScratchDir dir;
  WriteFileBytes(dir / "EMPTY.LOG", "");
  const Case cases[] = {
      {programs[0], {}, ""},
      {programs[1], {}, ""},
      {programs[2], {"empty.log"}, "n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.command);
    std::string version = RunChild(c.program.path, {"--version"}, "", dir.path()).transcript;
    RunResult run = RunChild(c.program.path, c.args, c.input, dir.path());
    ASSERT_FALSE(run.Rows().empty()) << run.transcript;
    const std::string banner = run.Rows().front();
    ASSERT_FALSE(version.empty());
    version.pop_back();
    EXPECT_EQ(banner.substr(0, version.size()), version) << banner;
    EXPECT_TRUE(banner.size() > version.size() && (banner[version.size()] == ' ' || banner[version.size()] == ','))
        << banner;
  }
}

// Only the exact words alone are questions to the program; anything else is
// a DOS command line (upper-cased, so --HELP is a file name).
TEST(ProgramInfo, EveryOtherCommandLineKeepsItsDosMeaning) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    int exitCode;
    std::string row;  // the start of a row the transcript must hold
  };
  const Case cases[] = {
      {"upper case", VEXLO_PATH, {"--HELP"}, 1, "--HELP File Not Found!"},
      {"short form", VEXLO_PATH, {"-h"}, 1, "-H File Not Found!"},
      // Two names: a branding run takes one picture, and says so.
      {"with a picture", VEXLO_PATH, {"--help", "pic.gif"}, 255, "2 pictures were named (--HELP PIC.GIF);"},
      {"with a second word", SYLVANE_PATH, {"--version", "x"}, 1, "Log file: --VERSION X doesn't exist!"},
      {"Pradel ignores its command line", PRADEL_PATH, {"--Help"}, 57, "         Make all GIF uploads private?"},
      {"and a second word", PRADEL_PATH, {"--help", "--help"}, 57, "         Make all GIF uploads private?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult run = RunChild(c.path, c.args, "", dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript;
    std::vector<std::string> rows = run.Rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.rfind(c.row, 0) == 0; }))
        << run.transcript;
  }
}

// A name that starts with "-" and names nothing was most likely meant as an
// option: after the program's own message one more row points to --help. A
// name that is found, or that does not start with "-", gets no such row.
TEST(ProgramInfo, AMissingNameThatStartsWithADashPointsToHelp) {
  const std::string vexloBanner = "Vexlo 1.2 \u25A0 Copyright (c) 1993 The Vexlo Authors";
  const std::string vexloHint = "For help, type: vexlo --help";
  const std::string sylvaneHint = "For help, type: sylvane --help";
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"vexlo -h", VEXLO_PATH, {"-h"}, {vexloBanner, "", "-H File Not Found!", vexloHint}},
      {"vexlo --Help", VEXLO_PATH, {"--Help"}, {vexloBanner, "", "--HELP File Not Found!", vexloHint}},
      {"vexlo -h /crc", VEXLO_PATH, {"-h", "/crc"}, {vexloBanner, "", "-H File Not Found!", vexloHint}},
      {"vexlo, no dash", VEXLO_PATH, {"nope.gif"}, {vexloBanner, "", "NOPE.GIF File Not Found!"}},
      {"sylvane -h", SYLVANE_PATH, {"-h"}, {"Log file: -H doesn't exist!", sylvaneHint}},
      {"sylvane, two words", SYLVANE_PATH, {"--version", "x"}, {"Log file: --VERSION X doesn't exist!", sylvaneHint}},
      {"sylvane, no dash", SYLVANE_PATH, {"nope.log"}, {"Log file: NOPE.LOG doesn't exist!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult run = RunChild(c.path, c.args, "", dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.transcript;
    EXPECT_EQ(TranscriptRows(run), c.rows);
  }
  // Found: the run goes on to its first key, and nothing points to --help.
  ScratchDir dir;
  WriteFileBytes(dir / "-X.LOG", "");
  RunResult found = RunChild(SYLVANE_PATH, {"-x.log"}, "", dir.path());
  EXPECT_EQ(found.exitCode, 57) << found.transcript;
  EXPECT_EQ(found.transcript.find(sylvaneHint), std::string::npos) << found.transcript;
}

TEST(ProgramInfo, AnOutputThatCannotBeWrittenFails) {
  struct Case {
    const Program& program;
    const char* argument;
    const char* redirection;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {
      {programs[0], "--help", "> /dev/full", 61, "No space left on device"},
      {programs[1], "--version", "> /dev/full", 61, "No space left on device"},
      {programs[2], "--version", ">&-", 75, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.command) + " " + c.argument + " " + c.redirection);
    ScratchDir dir;
    RunResult run =
        RunChild("/bin/sh", {"-c", std::string("exec \"$0\" \"$1\" ") + c.redirection, c.program.path, c.argument}, "",
                 dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.errors, std::string(c.program.command) + ": cannot write to standard output: " + c.reason + "\n");
  }
}

}  // namespace
