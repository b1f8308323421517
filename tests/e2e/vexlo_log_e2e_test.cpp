// Vexlo's /L log as a batch file meets it: one tab-separated line appended
// for every picture branded, with the clock frozen so that each line is
// known to the byte; no line for a run that brands nothing; and a log that
// cannot be written ends the run with a message and a non-zero exit code
// while the brand stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "fixed_clock_run.h"
#include "gif_builder.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string board = "The Picture Palace";
const std::string description = "SUNSET";
// The description, Esc to end it, Enter at the password.
const std::string brandKeys = description + "\x1b\r";
const GifBytes picture = SimpleGif(4, 2, "GIF87a");

#define SKIP_WITHOUT_FAKETIME() \
  if (FaketimePath().empty()) GTEST_SKIP() << "faketime is not installed"

// What the brand writer makes of `stream` (a picture ending in its trailer)
// at the frozen moment: the expected bytes, independent of the program.
GifBytes Branded(const GifBytes& stream, const std::string& storedCrc) {
  BrandFields fields;
  fields.crcText = storedCrc;
  fields.boardName = board;
  fields.dateText = "03-05-2024";
  fields.descriptionLines = {description};
  return stream.substr(0, 4) + "9" + stream.substr(5, stream.size() - 6) + BrandBlock(fields) + GifTrailer();
}

// The identity, the tenth field, is the CRC the first brand stored.
std::string LogLine(const std::string& fullPath, const std::string& crcBefore, const GifBytes& after,
                    const std::string& identity) {
  return "2024-03-05\t14:07:09\tPIC.GIF\t" + fullPath + "\t" + std::to_string(after.size()) + "\t4x2x4\t" + crcBefore +
         "\t" + ReferenceCrcText(after) + "\t" + board + "\t" + identity + "\n";
}

RunResult BrandRun(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& keys = brandKeys) {
  return RunAtFrozenMoment(VEXLO_PATH, args, keys, dir.path(), {{"VEXLO_BOARD", board}});
}

struct LogCase {
  const char* name;
  std::string option;
  std::string logOnDisk;    // where the log is, relative to the folder
  std::string earlierText;  // what the log holds before the first run ("": no such file)
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class VexloLog : public testing::TestWithParam<LogCase> {};

// Two runs on one upload: the first cuts bytes after the trailer and
// brands, the second brands the branded picture again. The CRC before a
// brand is that of the file as the brand found it: after the cut, and for
// the second run the once-branded file, not the CRC its brand stored.
TEST_P(VexloLog, AppendsOneLineForEveryBrand) {
  SKIP_WITHOUT_FAKETIME();
  SKIP_ON_FAT_DISKS("names without case: PIC.GIF opens pic.gif under the typed spelling, which the path field keeps");
  const LogCase& c = GetParam();
  ScratchDir dir;
  fs::create_directory(dir / "logs");
  if (!c.earlierText.empty()) WriteFileBytes(dir / c.logOnDisk, c.earlierText);
  // The picture on disk in lower case: the name field says what was typed,
  // the path field where the file is.
  WriteFileBytes(dir / "pic.gif", picture + "JUNK");
  const std::string fullPath = fs::canonical(dir.path()).string() + "/pic.gif";

  RunResult first = BrandRun(dir, {"pic.gif", c.option});
  ASSERT_EQ(first.exitCode, 0) << first.transcript << first.errors;
  EXPECT_EQ(first.Rows().back(), "Branding PIC.GIF...Succesful!");
  const GifBytes once = ReadFileBytes(dir / "pic.gif");
  ASSERT_EQ(once, Branded(picture, ReferenceCrcText(picture)));
  const std::string firstLine = LogLine(fullPath, ReferenceCrcText(picture), once, ReferenceCrcText(picture));
  EXPECT_EQ(ReadFileBytes(dir / c.logOnDisk), c.earlierText + firstLine);

  RunResult second = BrandRun(dir, {c.option, "PIC.GIF"});
  ASSERT_EQ(second.exitCode, 0) << second.transcript << second.errors;
  const GifBytes twice = ReadFileBytes(dir / "pic.gif");
  EXPECT_EQ(twice, Branded(once, ReferenceCrcText(picture)));
  EXPECT_EQ(ReadFileBytes(dir / c.logOnDisk),
            c.earlierText + firstLine + LogLine(fullPath, ReferenceCrcText(once), twice, ReferenceCrcText(picture)));
}

INSTANTIATE_TEST_SUITE_P(
    Options, VexloLog,
    testing::Values(LogCase{"PlainL", "/l", "VEXLO.LOG", ""}, LogCase{"LWithColonOnly", "/L:", "VEXLO.LOG", ""},
                    LogCase{"NamedLogIsCreatedUpperCase", "/l:brands.txt", "BRANDS.TXT", ""},
                    // An existing log in a folder, found whatever its case: its
                    // lines stay and the new ones follow.
                    LogCase{"ExistingLogInAFolder", "/l:LOGS\\Brands.txt", "logs/brands.txt",
                            "2023-12-31\t23:59:59\tOLD.GIF\t/old/OLD.GIF\t100\t1x1x2\t00000000\t11111111\tOld\n"}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

TEST(VexloLogNotWritten, RunsThatBrandNothingLogNothing) {
  SKIP_WITHOUT_FAKETIME();
  struct Case {
    const char* name;
    GifBytes upload;
    std::vector<std::string> args;
    std::string keys;
    int exitCode;
  };
  const Case cases[] = {
      {"Esc at the description", picture, {"pic.gif", "/l"}, "\x1b", 1},
      {"Esc at the password", picture, {"pic.gif", "/l"}, "TEXT\x1b\x1b", 1},
      {"CRC only", picture, {"/l", "pic.gif", "/crc"}, "", 0},
      {"not a GIF", "JFIF" + picture.substr(4), {"pic.gif", "/l"}, brandKeys, 1},
      {"damaged", picture.substr(0, picture.size() - 3), {"pic.gif", "/l"}, brandKeys, 1},
      {"missing picture", "", {"gone.gif", "/l"}, brandKeys, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (!c.upload.empty()) WriteFileBytes(dir / "pic.gif", c.upload);
    RunResult run = BrandRun(dir, c.args, c.keys);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript << run.errors;
    EXPECT_FALSE(PathExists(dir / "VEXLO.LOG"));
    if (!c.upload.empty()) {
      EXPECT_EQ(ReadFileBytes(dir / "pic.gif"), c.upload);
    }
  }
}

// Appending the line to the picture itself would damage the picture: the
// run is refused before anything is read or written.
TEST(VexloLogNotWritten, ALogThatIsThePictureIsRefused) {
  SKIP_WITHOUT_FAKETIME();
  for (const std::string option : {"/l:pic.gif", "/L:.\\PIC.GIF"}) {
    SCOPED_TRACE(option);
    ScratchDir dir;
    WriteFileBytes(dir / "pic.gif", picture + "JUNK");
    RunResult run = BrandRun(dir, {"pic.gif", option});
    EXPECT_EQ(run.exitCode, 75);
    std::vector<std::string> rows = run.Rows();
    ASSERT_EQ(rows.size(), 5u) << run.transcript;
    EXPECT_EQ(rows[3], "The log " + UpperCase(option.substr(3)) + " is the picture itself; name another file.");
    EXPECT_EQ(rows[4], "Error 75 at pgm-ctr: 354");
    EXPECT_EQ(ReadFileBytes(dir / "pic.gif"), picture + "JUNK");
  }
}

// Everything that could keep the log from taking the line is looked at
// before the first change (the checks' own tests); what is left after the
// brand is the write itself. A full disk there keeps the brand, and the
// run ends through the failure path with the DOS error number as its exit
// code and a sentence that says the picture is branded.
TEST(VexloLogNotWritten, ALogLineThatCannotBeWrittenKeepsTheBrand) {
  SKIP_WITHOUT_FAKETIME();
  SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  // A log at the file size limit: the disk is full as far as the append
  // goes, while the picture, far below the limit, takes its brand.
  const std::string fullText(4096, 'x');
  ScratchDir dir;
  WriteFileBytes(dir / "FULL.LOG", fullText);
  WriteFileBytes(dir / "pic.gif", picture);
  // ulimit counts in blocks of 512 or 1024 bytes: 4 blocks are at most
  // the log's 4096 bytes.
  RunResult run =
      RunAtFrozenMoment("/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", VEXLO_PATH, "pic.gif", "/l:full.log"},
                        brandKeys, dir.path(), {{"VEXLO_BOARD", board}});
  EXPECT_EQ(run.exitCode, 61) << run.transcript << run.errors;
  EXPECT_EQ(ReadFileBytes(dir / "pic.gif"), Branded(picture, ReferenceCrcText(picture)));
  EXPECT_EQ(ReadFileBytes(dir / "FULL.LOG"), fullText);
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 4u) << run.transcript;
  EXPECT_EQ(rows[rows.size() - 4], "Branding PIC.GIF...Succesful!");
  EXPECT_EQ(rows[rows.size() - 3] + rows[rows.size() - 2],
            "FULL.LOG has reached the largest size a file may have here. The picture is branded; do not brand it "
            "again.");
  EXPECT_TRUE(std::regex_match(rows.back(), std::regex("Error 61 at pgm-ctr: [0-9]+"))) << rows.back();
}

// A log name that holds no plain file of its own (a folder, a link, a pipe)
// is refused before the picture is looked at: nothing is trimmed, branded,
// created or written through the link.
TEST(VexloLogNotWritten, ALogNameThatIsNoPlainFileIsRefusedFirst) {
  struct Case {
    const char* name;
    std::string why;
    const char* lackedOnFatDisks;
  };
  const Case cases[] = {
      {"folder", "is a folder, not a file.", nullptr},
      {"link", "is a link; links are not followed.", "no symbolic links there"},
      {"dangling", "is a link; links are not followed.", "no symbolic links there"},
      {"pipe", "is a device or a pipe, not a file.", "no pipes there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lackedOnFatDisks && !ScratchDiskKind().empty()) {
      std::cout << c.name << ": left out on the " << ScratchDiskKind() << " disk, " << c.lackedOnFatDisks << "\n";
      continue;
    }
    ScratchDir dir;
    ScratchDir outside;
    WriteFileBytes(outside / "theirs.log", "theirs\n");
    const std::string name = std::string(c.name) + ".log";
    if (std::string(c.name) == "folder") fs::create_directory(dir / name);
    if (std::string(c.name) == "link") fs::create_symlink(outside / "theirs.log", dir / name);
    if (std::string(c.name) == "dangling") fs::create_symlink(outside / "made.log", dir / name);
    if (std::string(c.name) == "pipe") {
      ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0);
    }
    WriteFileBytes(dir / "pic.gif", picture + "JUNK");
    RunResult run = BrandRun(dir, {"pic.gif", "/l:" + name});
    EXPECT_EQ(run.exitCode, 75) << run.transcript;
    EXPECT_NE(run.transcript.find("The log " + UpperCase(name) + " " + c.why), std::string::npos) << run.transcript;
    EXPECT_EQ(ReadFileBytes(dir / "pic.gif"), picture + "JUNK");
    EXPECT_EQ(ReadFileBytes(outside / "theirs.log"), "theirs\n");
    EXPECT_FALSE(PathExists(outside / "made.log"));
  }
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, separator)) pieces.push_back(piece);
  return pieces;
}

// Many uploads branded at once into one log: every run's line arrives
// whole, none is lost (as a log rewritten by each run would lose some).
TEST(VexloLogConcurrency, RunsAtTheSameTimeKeepEveryLineWhole) {
  SKIP_WHERE_DISK_DEFECT("append", "every run appends its line to the log the first one made");
  constexpr int runs = 16;
  ScratchDir dir;
  std::string script;
  for (int i = 1; i <= runs; ++i) {
    WriteFileBytes(dir / ("PIC" + std::to_string(i) + ".GIF"), picture);
    script += "printf 'NUMBER " + std::to_string(i) + "\\033\\r' | \"$0\" pic" + std::to_string(i) +
              ".gif /l:shared.log > /dev/null &\n";
  }
  script += "wait\n";
  RunResult run = RunChild("/bin/sh", {"-c", script, VEXLO_PATH}, "", dir.path(), {{"VEXLO_BOARD", board}});
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  std::string log = ReadFileBytes(dir / "SHARED.LOG");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  std::set<std::string> names;
  for (const std::string& line : SplitAt(log, '\n')) {
    std::vector<std::string> fields = SplitAt(line, '\t');
    ASSERT_EQ(fields.size(), 10u) << line;
    EXPECT_EQ(fields[8], board);
    names.insert(fields[2]);
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(runs)) << log;
}

// The reason the lines stay whole: the log is opened for appending and the
// line reaches it in a single write, seen from outside with strace.
TEST(VexloLogConcurrency, TheLineIsOneWriteToAnAppendingDescriptor) {
  if (system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  ScratchDir traceDir;
  WriteFileBytes(dir / "pic.gif", picture);
  const std::string trace = traceDir / "trace";
  // The leak checker of a sanitizer build cannot run under ptrace.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  RunResult run =
      RunChild("/usr/bin/env",
               {"strace", "-f", "-e", "trace=openat,write,close", "-o", trace, VEXLO_PATH, "pic.gif", "/l:one.log"},
               brandKeys, dir.path(), {{"ASAN_OPTIONS", asanOptions}});
  if (run.exitCode != 0 && run.errors.find("ptrace") != std::string::npos) GTEST_SKIP() << run.errors;
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  const std::string lines = ReadFileBytes(trace);
  std::smatch opened;
  ASSERT_TRUE(std::regex_search(lines, opened, std::regex("openat\\([^\\n]*\"ONE\\.LOG\", ([^\\n]*)\\) = ([0-9]+)")))
      << lines;
  EXPECT_NE(opened[1].str().find("O_APPEND"), std::string::npos) << opened[0];
  // From the open to the close of that descriptor.
  const std::string fd = opened[2].str();
  const std::string afterOpen = opened.suffix().str();
  std::smatch closed;
  ASSERT_TRUE(std::regex_search(afterOpen, closed, std::regex("close\\(" + fd + "\\)"))) << lines;
  const std::string whileOpen = closed.prefix().str();
  std::regex writeToLog("write\\(" + fd + ", ");
  auto writes =
      std::distance(std::sregex_iterator(whileOpen.begin(), whileOpen.end(), writeToLog), std::sregex_iterator());
  EXPECT_EQ(writes, 1) << whileOpen;
  EXPECT_EQ(SplitAt(ReadFileBytes(dir / "ONE.LOG"), '\n').size(), 1u);
}

}  // namespace
