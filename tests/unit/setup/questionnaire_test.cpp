// The answer rules of the questionnaire and the safe write of the
// configuration file, called in-process.
#include "questionnaire.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "harness.h"
#include "in_process_run.h"
#include "program.h"

namespace {

// Blanks are not trimmed and longer words are not shortened, so "Y " and "YES" both count as no.
TEST(IsYes, OnlyASingleYInEitherCase) {
  for (const char* yes : {"Y", "y"}) EXPECT_TRUE(IsYes(yes)) << yes;
  for (const char* no : {"", "N", "J", " ", "YES", "Y ", " Y"}) EXPECT_FALSE(IsYes(no)) << '"' << no << '"';
}

// The sign is dropped and halves round away from zero, so "-2.5" becomes "3" and ".5" becomes "1".
// Reading stops at the first character that does not fit a number: "12AB" gives 12, and "ABC" or
// an empty answer gives 0. An exponent may be written with E or D, and &H starts a hexadecimal
// number.
TEST(NumericText, WritesTheLeadingNumberAsPlainDigits) {
  struct {
    const char* answer;
    const char* text;
  } const cases[] = {
      {"640", "640"},  {"0640", "640"}, {"12AB", "12"},  {"", "0"},        {"ABC", "0"},  {"-5", "5"},
      {" 12", "12"},   {"-0", "0"},     {"2.5", "3"},    {"2.4", "2"},     {"-2.5", "3"}, {".5", "1"},
      {"1E3", "1000"}, {"1D2", "100"},  {"&HFF", "255"}, {"9999", "9999"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericText(c.answer), c.text) << '"' << c.answer << '"';
}

TEST(NumericText, HugeValuesStayWholeNumbers) {
  // Four characters can hold 9E99: 15 significant digits, then zeros.
  EXPECT_EQ(NumericText("9E99"), "9" + std::string(99, '0'));
  // 1E15 has 16 digits and 1E14 has 15, so the two stand on either side of the 15 significant
  // digits. Neither may come out in exponent form.
  EXPECT_EQ(NumericText("1E15"), "1" + std::string(15, '0'));
  EXPECT_EQ(NumericText("1E14"), "1" + std::string(14, '0'));
}

// Unlike NumericText, the sign is kept here, so "-3" stays -3. Halves round up to 3 from 2.5, and
// the limits are those of a signed 16-bit number, both included.
TEST(NodeCountOf, RoundsToTheNearestWholeNumber) {
  struct {
    const char* answer;
    int count;
  } const cases[] = {
      {"", 0},    {"0", 0},   {"-3", -3},  {"ABC", 0},       {"2", 2},           {" 2", 2},
      {"2.5", 3}, {"2.4", 2}, {"-0.4", 0}, {"32767", 32767}, {"-32768", -32768}, {"1E2", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeCountOf(c.answer), c.count) << '"' << c.answer << '"';
}

TEST(NodeCountOf, CountsBeyondSixteenBitsAreAnOverflow) {
  // "32767.5" shows that the range is checked on the rounded value: it becomes 32768, one too
  // many, although the number as typed is less than that.
  for (const char* answer : {"32768", "99999", "-32769", "-99999", "1E9", "32767.5"}) {
    try {
      NodeCountOf(answer);
      // Reached only when no exception came; a RunFailure jumps past it to the check of the error
      // number.
      ADD_FAILURE() << answer << " was taken as a count";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber, 6) << answer;
    }
  }
}

// ---------------------------------------------------------------- the file

Configuration configuration;

// RunInProcess takes a function without arguments, so the configuration has to be put in the
// global before the run starts.
void WriteConfigured() { WriteConfigFile(configuration); }

Configuration Config(const Text& name, const Text& switchLine, std::vector<Text> descFiles = {}) {
  Configuration c;
  c.switchLine = switchLine;
  // The count must be read before the move on the next line, which may leave descFiles empty.
  c.nodeCount = static_cast<int>(descFiles.size());
  c.descFiles = std::move(descFiles);
  c.configFileName = name;
  return c;
}

// The scratch folder is declared before the WorkingDir that is built from its path. Members are
// built in this order and destroyed in reverse, so the folder outlives the object that made it the
// working folder.
class ConfigFileWrite : public testing::Test {
 protected:
  RunResult Write(const Configuration& c) {
    configuration = c;
    return RunInProcess(WriteConfigured, "");
  }
  ScratchDir dir;
  WorkingDir inDir{dir.path()};
};

TEST_F(ConfigFileWrite, WritesEveryLineWithCrLfAndLeavesNothingElse) {
  RunResult run = Write(Config("NORVATH.CFG", "/M:0X0X0", {"C:\\D1.TXT", ""}));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  // The second description file is empty but still gets its own CR LF, so the number of lines
  // stays one more than the node count.
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/M:0X0X0\r\nC:\\D1.TXT\r\n\r\n");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

TEST_F(ConfigFileWrite, ReplacesAnExistingFileOfAnyCaseWholly) {
  // The old text is longer than the new one on purpose: if the file were overwritten from the
  // start without being cut, the tail of the old text would show in the comparison.
  WriteFileBytes(dir / "norvath.cfg", "/A/E/L:A VERY LONG OLD LINE/M:1X1X1\r\nOLD NODE\r\n");
  chmod((dir / "norvath.cfg").c_str(), 0640);
  RunResult run = Write(Config("NORVATH.CFG", "/M:0X0X0"));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  // The name is matched without regard to case, and the file on disk keeps its own lower-case
  // spelling; no second file in capitals appears beside it.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"norvath.cfg"});
  EXPECT_EQ(ReadFileBytes(dir / "norvath.cfg"), "/M:0X0X0\r\n");
  struct stat facts {};
  ASSERT_EQ(stat((dir / "norvath.cfg").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";
}

TEST_F(ConfigFileWrite, NeverTouchesFilesThatHoldTheTemporaryNames) {
  WriteFileBytes(dir / "PRADEL00.TMP", "mine");
  // The lower-case name is there because names differing only in case are separate files on this
  // host; both must keep their bytes.
  WriteFileBytes(dir / "pradel01.tmp", "mine too");
  RunResult run = Write(Config("NORVATH.CFG", "/M:0X0X0"));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "PRADEL00.TMP"), "mine");
  EXPECT_EQ(ReadFileBytes(dir / "pradel01.tmp"), "mine too");
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"NORVATH.CFG", "PRADEL00.TMP", "pradel01.tmp"}));
}

TEST_F(ConfigFileWrite, TemporaryFileLiesInTheTargetsFolder) {
  std::filesystem::create_directory(dir / "SUB");
  // The second pass finds the file of the first already there, so it covers the other separator
  // and also a replacement.
  for (const char* name : {"SUB\\MY.CFG", "SUB/MY.CFG"}) {
    RunResult run = Write(Config(name, "/S"));
    ASSERT_EQ(run.exitCode, 0) << name << run.transcript;
    EXPECT_EQ(FolderNames(dir / "SUB"), std::vector<std::string>{"MY.CFG"}) << name;
    EXPECT_EQ(ReadFileBytes(dir / "SUB/MY.CFG"), "/S\r\n") << name;
  }
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"SUB"});
}

TEST_F(ConfigFileWrite, TargetNamedLikeATemporaryFileIsReplacedNotCleared) {
  // Its old text is what a killed run would leave, but it is the file named.
  WriteFileBytes(dir / "PRADEL00.TMP", "/M:1X1X1/R:1/T:1\r\n");
  // The target holds the first temporary name, and its text has the form of a leftover. It has to
  // end as the one file in the folder, with the new text, and neither vanish nor push the result
  // to another name.
  RunResult run = Write(Config("PRADEL00.TMP", "/S"));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"PRADEL00.TMP"});
  EXPECT_EQ(ReadFileBytes(dir / "PRADEL00.TMP"), "/S\r\n");
}

struct FailedWrite {
  const char* what;
  Text name;
  int errorNumber;
};

// The fixture comes from ConfigFileWrite and only the parameter is added here, so the plain TEST_F
// tests of the base class stay without parameters.
class ConfigFileFailure : public ConfigFileWrite, public testing::WithParamInterface<FailedWrite> {};

// These rows depend on the test body, which makes the folder SUB and the file NORVATH.CFG first.
// "NORVATH.CFG\X.CFG" therefore uses an existing file as if it were a folder, and gives the same
// error as a folder that is missing.
const FailedWrite failedWrites[] = {
    {"a missing folder", "NODIR\\X.CFG", 76},
    {"a folder in the target's place", "SUB", 75},
    {"a path through a file", "NORVATH.CFG\\X.CFG", 76},
    {"a wildcard name", "*.CFG", 64},
};

void PrintTo(const FailedWrite& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(Targets, ConfigFileFailure, testing::ValuesIn(failedWrites));

TEST_P(ConfigFileFailure, FailsWithTheErrorAndLeavesEveryFileAsItWas) {
  const FailedWrite& c = GetParam();
  std::filesystem::create_directory(dir / "SUB");
  WriteFileBytes(dir / "NORVATH.CFG", "/OLD\r\n");
  RunResult run = Write(Config(c.name, "/NEW"));
  EXPECT_EQ(run.exitCode, c.errorNumber) << run.transcript;
  // The error number is looked for in the transcript too, because the exit code alone would not
  // show that the operator was told.
  EXPECT_NE(run.transcript.find("Error " + std::to_string(c.errorNumber)), std::string::npos) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/OLD\r\n");
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"NORVATH.CFG", "SUB"}));
  EXPECT_TRUE(FolderNames(dir / "SUB").empty());
}

// Replacing a file needs write permission on its folder only, so the folder would allow it here.
// The refusal has to come from the permissions of the file itself. Root passes such permission
// checks, hence the skip.
TEST_F(ConfigFileWrite, ReadOnlyTargetIsRefusedAndKept) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  WriteFileBytes(dir / "NORVATH.CFG", "/OLD\r\n");
  chmod((dir / "NORVATH.CFG").c_str(), 0444);
  RunResult run = Write(Config("NORVATH.CFG", "/NEW"));
  EXPECT_EQ(run.exitCode, 75) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/OLD\r\n");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

// ---------------------------------------------------------------- what stands under the names

namespace fs = std::filesystem;

// Everything under a folder as it lies on the disk, links not followed:
// kind, permissions, owner, link count, link text or bytes. A run that
// touches nothing leaves it equal.
std::map<std::string, std::string> TreeOf(const std::string& root) {
  // A sorted map keyed by relative path makes two snapshots comparable whatever order the folder
  // is read in.
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string path = it->path().string();
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) continue;
    char owner[64];
    // The mask 07777 takes in the set-id and sticky bits besides the permissions. The longest
    // result, four octal digits and two ten-digit numbers, fits the 64 bytes easily.
    snprintf(owner, sizeof owner, "%04o %u:%u", facts.st_mode & 07777, facts.st_uid, facts.st_gid);
    // Cuts off the root and the slash after it, leaving keys such as "WORK/NORVATH.CFG"; root must
    // come without a slash at its end.
    std::string& entry = tree[path.substr(root.size() + 1)];
    if (S_ISLNK(facts.st_mode)) {
      entry = "link to " + fs::read_symlink(path).string();
    } else if (S_ISDIR(facts.st_mode)) {
      entry = std::string("folder ") + owner;
    } else if (S_ISREG(facts.st_mode)) {
      // A file reads like "file 0640 0:0 names 1: /OLD". The tests that expect new text cut at the
      // first ": ", which works because the colon between owner and group has no blank after it.
      // Keep that in mind when changing the format.
      entry = std::string("file ") + owner + " names " + std::to_string(facts.st_nlink) + ": " + ReadFileBytes(path);
    } else {
      // Pipes and devices are only named, not opened: reading a pipe that nobody writes to would
      // wait forever.
      entry = S_ISFIFO(facts.st_mode) ? "pipe" : "device";
    }
  }
  return tree;
}

// The run's folder WORK (with SUB in it) and OUT beside it, which no run
// may write to unless the configuration's name is a link that leads there.
std::string MakeWorkFolders(const ScratchDir& root) {
  // Making WORK/SUB makes WORK as well. The folders must exist when this returns, since the result
  // is used at once as the working folder.
  fs::create_directories(root / "WORK/SUB");
  fs::create_directory(root / "OUT");
  return root / "WORK";
}

const std::string oldText = "/OLD\r\n";
// This is the switch line as the configuration holds it; newText is the same line as it lies on
// disk with its CR LF. The two have to be changed together.
const Text newLine = "/NEW";
const std::string newText = "/NEW\r\n";

void Plain(const std::string& path, const std::string& bytes = oldText) { WriteFileBytes(path, bytes); }
// The first argument is the text stored in the link, the second the place of the link. A relative
// text is resolved from the link's own folder, so "../OUT/X" in WORK leads to OUT/X. Nothing needs
// to exist there.
void Link(const std::string& text, const std::string& path) { fs::create_symlink(text, path); }
void Pipe(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }
// A device node of the test's own (the null device's numbers), never the system's.
bool Device(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }
// A lock held as a live run holds its files.
void HeldBy(std::vector<int>& held, const std::string& path) {
  // A flock belongs to the open file description, so the run meets it even inside this same
  // process, when it opens the file again. It lasts as long as the descriptor is open, which is
  // why the descriptor is kept in held and not closed here.
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
  held.push_back(fd);
}

// Arrange is a plain function pointer, so the lambdas in the tables cannot capture anything; the
// root and the list of held locks reach them through this struct. It holds references and is meant
// for the length of one Prepare call.
struct Layout {
  const ScratchDir& root;
  std::vector<int>& held;
  std::string operator/(const std::string& name) const { return root / name; }
};

// Sets up what lies under the names; false when this host cannot make it
// (a device node needs root).
using Arrange = bool (*)(const Layout& at);

class ConfigFileTarget : public testing::Test {
 protected:
  // Closing the descriptors gives up the locks, after the test body has compared the folders.
  void TearDown() override {
    for (int fd : held) close(fd);
  }
  RunResult Write(const Text& name) {
    configuration = Config(name, newLine);
    return RunInProcess(WriteConfigured, "");
  }
  bool Prepare(Arrange arrange) { return arrange(Layout{root, held}); }
  ScratchDir root;
  // root must stay declared above this member, because its folders are made and entered in this
  // initializer.
  WorkingDir inWork{MakeWorkFolders(root)};
  std::vector<int> held;
};

// Names that cannot be replaced: the run says what stands in the way, fails
// with the error, and leaves every entry as it was, inside WORK and out.
struct Refusal {
  const char* what;
  Arrange arrange;
  Text name;
  int errorNumber;
  // The row directly above the error row at the end of the transcript, compared as a whole.
  std::string message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }

class ConfigFileRefusal : public ConfigFileTarget, public testing::WithParamInterface<Refusal> {};

const Refusal refusals[] = {
    {"a folder", [](const Layout&) { return true; }, "SUB", 75, "SUB is a folder, not a file."},
    {"a link to a folder",
     [](const Layout& at) {
       Link("../OUT", at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG leads to a folder, not a file."},
    {"a pipe",
     [](const Layout& at) {
       Pipe(at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG is a device or a pipe, not a file."},
    {"a link to a pipe",
     [](const Layout& at) {
       Pipe(at / "OUT/PIPE");
       Link("../OUT/PIPE", at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG leads to a device or a pipe, not a file."},
    {"a device", [](const Layout& at) { return Device(at / "WORK/NUL.CFG"); }, "NUL.CFG", 75,
     "NUL.CFG is a device or a pipe, not a file."},
    {"a link to a device",
     [](const Layout& at) {
       Link("../OUT/NULL", at / "WORK/NORVATH.CFG");
       // The link is made first, so the result of Device comes last and decides whether the case
       // runs or is skipped.
       return Device(at / "OUT/NULL");
     },
     "NORVATH.CFG", 75, "NORVATH.CFG leads to a device or a pipe, not a file."},
    {"a link to nothing",
     [](const Layout& at) {
       Link("../OUT/GONE.CFG", at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG is a link to ../OUT/GONE.CFG, which does not exist."},
    {"a link to a link to nothing in its own folder",
     [](const Layout& at) {
       // The second link's text is relative to OUT, where that link lies. The message must
       // therefore join it to that folder and name ../OUT/GONE.CFG as seen from WORK, not GONE.CFG
       // alone.
       Link("../OUT/NEXT", at / "WORK/NORVATH.CFG");
       Link("GONE.CFG", at / "OUT/NEXT");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG is a link to ../OUT/GONE.CFG, which does not exist."},
    {"links in a circle",
     [](const Layout& at) {
       Link("OTHER.CFG", at / "WORK/NORVATH.CFG");
       Link("NORVATH.CFG", at / "WORK/OTHER.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG is a link that leads round in a circle."},
    {"a file with a second name",
     [](const Layout& at) {
       Plain(at / "WORK/NORVATH.CFG");
       // Putting a new file under one name would leave the other name with the old text, so the
       // link count of 2 has to stop the run.
       fs::create_hard_link(at / "WORK/NORVATH.CFG", at / "OUT/SAME.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG has other names (hard links); replacing it would part them."},
    {"a link to a file with a second name",
     [](const Layout& at) {
       Plain(at / "OUT/REAL.CFG");
       fs::create_hard_link(at / "OUT/REAL.CFG", at / "OUT/ALSO.CFG");
       Link("../OUT/REAL.CFG", at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", 75, "NORVATH.CFG has other names (hard links); replacing it would part them."},
    {"a file another run is changing",
     [](const Layout& at) {
       Plain(at / "WORK/NORVATH.CFG");
       // The file could be replaced but for this lock, and the error is 70 instead of 75.
       HeldBy(at.held, at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", 70, "NORVATH.CFG is being changed by another run; try again later."},
    {"every temporary name taken, by nothing Pradel left",
     [](const Layout& at) {
       Plain(at / "WORK/SUB/MY.CFG");
       for (int n = 0; n < 100; ++n) {
         // Fills all the numbers 00 to 99 in the target's own folder, 25 of each kind.
         // PRADEL07.TMP, for example, has 7 % 4 = 3: its text looks like a leftover, but the lock
         // on it marks it as in use, so it may not be removed.
         std::string name = at / ("WORK/SUB/PRADEL" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".TMP");
         switch (n % 4) {
           // Creating a file through such a link would make OUT/T0 and so on, which the comparison
           // of the whole tree would show.
           case 0: Link("../../OUT/T" + std::to_string(n), name); break;  // to nothing outside
           case 1: fs::create_directory(name); break;
           case 2: Plain(name, "the operator's own"); break;
           case 3: Plain(name, "/M:0X0X0\r\n"), HeldBy(at.held, name); break;  // a live run's
         }
       }
       return true;
     },
     "SUB\\MY.CFG", 75, "PRADEL00.TMP to PRADEL99.TMP are all taken in SUB."},
};

INSTANTIATE_TEST_SUITE_P(Names, ConfigFileRefusal, testing::ValuesIn(refusals));

TEST_P(ConfigFileRefusal, SaysWhatStandsInTheWayAndTouchesNothing) {
  const Refusal& c = GetParam();
  // errno is read straight after the arrangement, while it still tells why mknod failed.
  if (!Prepare(c.arrange)) GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
  // Taken after the arrangement and before the run, so it includes the planted links and locked
  // files.
  std::map<std::string, std::string> before = TreeOf(root.path());
  RunResult run = Write(c.name);
  EXPECT_EQ(run.exitCode, c.errorNumber) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 2u) << run.transcript;
  EXPECT_EQ(rows[rows.size() - 2], c.message);
  // rfind with position 0 tests only the start of the row. The number after "pgm-ctr: " is left
  // open here; ConfigFileOfUser checks it.
  EXPECT_EQ(rows.back().rfind("Error " + std::to_string(c.errorNumber) + " at pgm-ctr: ", 0), 0u) << run.transcript;
  EXPECT_EQ(TreeOf(root.path()), before);
}

// Names that are replaced: the file the name leads to gets the new text and
// keeps its owner, group and permissions; links stay links, whatever Pradel
// finds under its temporary names is skipped or, when a killed run left it,
// removed; nothing else changes.
struct Replacement {
  const char* what;
  Arrange arrange;
  Text name;
  // Like the names in gone, this is relative to the root, so that it matches the keys TreeOf
  // makes.
  std::string replaced;           // the file that gets the new text
  std::vector<std::string> gone;  // what a killed run left
};

void PrintTo(const Replacement& c, std::ostream* os) { *os << c.what; }

class ConfigFileReplacement : public ConfigFileTarget, public testing::WithParamInterface<Replacement> {};

// Always two digits: 7 gives PRADEL07.TMP and 42 gives PRADEL42.TMP.
std::string TemporaryName(int n) { return "PRADEL" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".TMP"; }

// clang-format off
const Replacement replacements[] = {
    {"a plain file", [](const Layout& at) { Plain(at / "WORK/NORVATH.CFG"); return true; }, "NORVATH.CFG",
     "WORK/NORVATH.CFG", {}},
    {"a new file", [](const Layout&) { return true; }, "NORVATH.CFG", "WORK/NORVATH.CFG", {}},
    {"a file of other permissions",
     [](const Layout& at) {
       Plain(at / "WORK/NORVATH.CFG");
       // 0604 gives others more than the group, a mode that a newly made file would hardly get by
       // itself, so it can only match if it was carried over.
       return chmod((at / "WORK/NORVATH.CFG").c_str(), 0604) == 0;
     },
     "NORVATH.CFG", "WORK/NORVATH.CFG", {}},
    {"a link to a file outside",
     [](const Layout& at) {
       Plain(at / "OUT/REAL.CFG");
       Link("../OUT/REAL.CFG", at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", "OUT/REAL.CFG", {}},
    {"an absolute link",
     [](const Layout& at) {
       Plain(at / "OUT/REAL.CFG");
       Link(at / "OUT/REAL.CFG", at / "WORK/NORVATH.CFG");
       return true;
     },
     "NORVATH.CFG", "OUT/REAL.CFG", {}},
    {"a link in a subfolder to a link to a file",
     [](const Layout& at) {
       Plain(at / "OUT/REAL.CFG");
       // Two steps to follow, each from the folder of its own link: WORK/SUB/MY.CFG leads to
       // OUT/NEXT, and that leads to REAL.CFG beside it in OUT.
       Link("../../OUT/NEXT", at / "WORK/SUB/MY.CFG");
       Link("REAL.CFG", at / "OUT/NEXT");
       return true;
     },
     "SUB\\MY.CFG", "OUT/REAL.CFG", {}},
    {"planted names for the temporary file: links inside and out, a folder",
     [](const Layout& at) {
       Plain(at / "WORK/NORVATH.CFG");
       Plain(at / "OUT/VICTIM", "not to be written");
       Link("../OUT/NEW.TMP", at / "WORK/PRADEL00.TMP");  // to nothing outside
       Link("../OUT/VICTIM", at / "WORK/PRADEL01.TMP");
       // This one leads back to the target itself, so opening it for writing would clear the old
       // file before the new one is complete.
       Link("NORVATH.CFG", at / "WORK/PRADEL02.TMP");
       fs::create_directory(at / "WORK/PRADEL03.TMP");
       return true;
     },
     "NORVATH.CFG", "WORK/NORVATH.CFG", {}},
    {"planted names in the folder a link leads to",
     [](const Layout& at) {
       Plain(at / "OUT/REAL.CFG");
       Link("../OUT/REAL.CFG", at / "WORK/NORVATH.CFG");
       // The names are planted in OUT, since the temporary file belongs beside the file that is
       // replaced and not beside the link.
       Link("../WORK/ELSEWHERE", at / "OUT/PRADEL00.TMP");
       Link("REAL.CFG", at / "OUT/PRADEL01.TMP");
       return true;
     },
     "NORVATH.CFG", "OUT/REAL.CFG", {}},
    {"files of the operator's and of a live run under the temporary names",
     [](const Layout& at) {
       // Each file below misses at least one mark of a leftover: the exact name, the form of the
       // text, a modest size, a single name on disk, or being unlocked. All of them must still be
       // there afterwards, so the list of gone files is empty.
       Plain(at / "WORK/NORVATH.CFG");
       Plain(at / "WORK/PRADEL00.TMP", "notes of the operator's");
       Plain(at / "WORK/pradel01.tmp", "/M:0X0X0\r\n");     // not a name Pradel gives
       Plain(at / "WORK/PRADEL02.TMP", "/M:0X0X0\n");       // no CR
       Plain(at / "WORK/PRADEL03.TMP", "/A/E\r\n");         // no /M: in its first line
       Plain(at / "WORK/PRADEL04.TMP", "/M:0X0X0\r\n\x01\r\n");
       Plain(at / "WORK/PRADEL05.TMP", "/M:0X0X0\r\n" + std::string(2 * 1024 * 1024, 'X'));
       Plain(at / "WORK/PRADEL06.TMP", "/M:0X0X0\r\n");     // another name of OUT/KEPT
       fs::create_hard_link(at / "WORK/PRADEL06.TMP", at / "OUT/KEPT");
       Plain(at / "WORK/PRADEL07.TMP", "/M:0X0X0\r\n");     // a live run's
       HeldBy(at.held, at / "WORK/PRADEL07.TMP");
       Plain(at / "WORK/PRADELAB.TMP", "");
       return true;
     },
     "NORVATH.CFG", "WORK/NORVATH.CFG", {}},
    {"what killed runs left",
     [](const Layout& at) {
       // A killed run may stop at any byte, so these texts end at different points: before the
       // first byte, inside the first line, and between CR and LF. "/A/E/L:GIFL" has no /M: yet,
       // but its line is unfinished; PRADEL03.TMP in the case above has a finished first line
       // without it and is kept. Number 07 after a gap shows that the search goes on past unused
       // numbers.
       Plain(at / "WORK/NORVATH.CFG");
       Plain(at / "WORK/PRADEL00.TMP", "");
       Plain(at / "WORK/PRADEL01.TMP", "/A/E/L:GIFL");
       Plain(at / "WORK/PRADEL02.TMP", "/A/M:0X0X0/R:1/T:1\r\nC:\\DESC\r");
       Plain(at / "WORK/PRADEL07.TMP", "/L:LOG/I/M:640X480X16\r\n\r\nD2\r\n");
       return true;
     },
     "NORVATH.CFG", "WORK/NORVATH.CFG", {"WORK/PRADEL00.TMP", "WORK/PRADEL01.TMP", "WORK/PRADEL02.TMP", "WORK/PRADEL07.TMP"}},
    {"a hundred leftovers",
     [](const Layout& at) {
       Plain(at / "WORK/NORVATH.CFG");
       // Odd numbers are empty and even ones hold a full line. With all hundred names in use, the
       // run can only succeed by removing leftovers, in contrast to the refusal where every name
       // is taken.
       for (int n = 0; n < 100; ++n) Plain(at / ("WORK/" + TemporaryName(n)), n % 2 ? "" : "/M:1X1X1/R:1/T:1\r\n");
       return true;
     },
     "NORVATH.CFG", "WORK/NORVATH.CFG",
     [] {
       // The lambda is called on the spot, so the list of all hundred names is built once together
       // with the table.
       std::vector<std::string> all;
       for (int n = 0; n < 100; ++n) all.push_back("WORK/" + TemporaryName(n));
       return all;
     }()},
    {"leftovers in the folder a link leads to",
     [](const Layout& at) {
       Plain(at / "OUT/REAL.CFG");
       Link("../OUT/REAL.CFG", at / "WORK/NORVATH.CFG");
       Plain(at / "OUT/PRADEL00.TMP", "/M:1X1X1\r\n");
       // It looks exactly like the leftover in OUT but must stay, because only the folder of the
       // replaced file is cleared.
       Plain(at / "WORK/PRADEL00.TMP", "/M:1X1X1\r\n");  // not where this run works
       return true;
     },
     "NORVATH.CFG", "OUT/REAL.CFG", {"OUT/PRADEL00.TMP"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Names, ConfigFileReplacement, testing::ValuesIn(replacements));

TEST_P(ConfigFileReplacement, ReplacesTheFileTheNameLeadsToAndNothingElse) {
  const Replacement& c = GetParam();
  ASSERT_TRUE(Prepare(c.arrange));
  // The snapshot from before the run is edited into what the folders should look like afterwards,
  // so any change that is not foreseen here fails the last comparison.
  std::map<std::string, std::string> expected = TreeOf(root.path());
  RunResult run = Write(c.name);
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  // erase returns 1 only when the name was there, which also proves that the arrangement really
  // made the leftover.
  for (const std::string& gone : c.gone) EXPECT_EQ(expected.erase(gone), 1u) << gone;
  std::map<std::string, std::string> after = TreeOf(root.path());
  if (expected.count(c.replaced)) {
    std::string& entry = expected[c.replaced];
    // Keeps everything up to the first ": " and puts the new text behind it. "file 0604 0:0 names
    // 1: /OLD" becomes the same line with /NEW, so permissions, owner and link count are compared
    // along with the bytes.
    entry = entry.substr(0, entry.find(": ") + 2) + newText;
  } else {
    // A file that did not exist has no earlier owner or permissions to keep. Its entry is
    // therefore taken over from the result, and only the bytes are checked.
    ASSERT_TRUE(after.count(c.replaced)) << c.replaced;
    expected[c.replaced] = after[c.replaced];
    EXPECT_EQ(ReadFileBytes(root / c.replaced), newText);
  }
  EXPECT_EQ(after, expected);
}

// ---------------------------------------------------------------- owners

TEST_F(ConfigFileTarget, RootKeepsTheBoardsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner";
  for (const char* name : {"NORVATH.CFG", "LINKED.CFG"}) {
    // For the linked name the owner is set and checked on the file in OUT, the one that gets
    // replaced, and not on the link.
    std::string file = name == std::string("LINKED.CFG") ? root / "OUT/BOARD.CFG" : root / "WORK/NORVATH.CFG";
    Plain(file);
    if (name == std::string("LINKED.CFG")) Link("../OUT/BOARD.CFG", root / "WORK/LINKED.CFG");
    // Plain numbers are enough; no account with these ids has to exist on the host.
    ASSERT_EQ(chown(file.c_str(), 4242, 4343), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    RunResult run = Write(name);
    ASSERT_EQ(run.exitCode, 0) << run.transcript;
    struct stat facts {};
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 4242u) << name;
    EXPECT_EQ(facts.st_gid, 4343u) << name;
    EXPECT_EQ(facts.st_mode & 07777, 0640u) << name;
    EXPECT_EQ(ReadFileBytes(file), newText) << name;
  }
}

// A run of another user: forked, gives up root, writes, and hands back its
// exit code and transcript.
RunResult WriteAsUser(uid_t uid, gid_t gid, const Text& name) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    // The order is fixed: setgroups and setgid need root, so setuid, which gives root up for good,
    // comes last. Dropping the extra groups keeps root's own memberships from opening a file that
    // the user could not reach. 255 tells the parent that the change of user failed.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(255);
    configuration = Config(name, newLine);
    RunResult run = RunInProcess(WriteConfigured, "");
    ssize_t ignored = write(pipeFds[1], run.transcript.data(), run.transcript.size());
    (void)ignored;
    // _exit runs no destructors, so the child does not tidy away the scratch folder that the
    // parent still has to look at.
    _exit(run.exitCode);
  }
  // The parent must close its copy of the write end, or read would never report the end of the
  // data and the loop would hang.
  close(pipeFds[1]);
  RunResult result;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.transcript.append(chunk, static_cast<size_t>(n));
  // The pipe is read to its end before the wait. The other way round, a child with a transcript
  // larger than the pipe holds would block in write while the parent waited for it.
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code; -1 matches none of the expected ones.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct UserCase {
  const char* what;
  uid_t fileOwner;
  gid_t fileGroup;
  mode_t mode;
  int exitCode;
  int location;         // the number after "pgm-ctr:"
  std::string message;  // the row before the error ("" when the run succeeds)
};

void PrintTo(const UserCase& c, std::ostream* os) { *os << c.what; }

class ConfigFileOfUser : public ConfigFileTarget, public testing::WithParamInterface<UserCase> {};

constexpr uid_t boardUser = 4242;
constexpr gid_t boardGroup = 4242;

// In the last two rows mode 0666 lets the user write the file, but an ordinary user cannot give a
// new file to another owner, or to a group it does not belong to. Replacing it would change the
// owner or group, so the run refuses with 70. The read-only file fails earlier, with 75 and
// another location.
const UserCase userCases[] = {
    {"its own file", boardUser, boardGroup, 0640, 0, 0, ""},
    {"its own read-only file", boardUser, boardGroup, 0444, 75, 401, "NORVATH.CFG may not be written."},
    {"a writable file of another owner", 4343, boardGroup, 0666, 70, 408,
     "NORVATH.CFG has an owner or group that this run cannot keep."},
    {"a writable file of a group it is not in", boardUser, 4343, 0666, 70, 408,
     "NORVATH.CFG has an owner or group that this run cannot keep."},
};

INSTANTIATE_TEST_SUITE_P(Owners, ConfigFileOfUser, testing::ValuesIn(userCases));

TEST_P(ConfigFileOfUser, KeepsTheOwnerOrRefuses) {
  const UserCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::string file = root / "WORK/NORVATH.CFG";
  Plain(file);
  // The other user must be able to pass through the scratch folder, and must own WORK to create a
  // temporary file there. Without these two lines the run could fail for reasons that have nothing
  // to do with the file's owner.
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(chown((root / "WORK").c_str(), boardUser, boardGroup), 0);
  ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  // Taken after all the changes of owner and mode, so that they count as the state to be kept.
  std::map<std::string, std::string> before = TreeOf(root.path());
  RunResult run = WriteAsUser(boardUser, boardGroup, "NORVATH.CFG");
  ASSERT_EQ(run.exitCode, c.exitCode) << run.transcript;
  if (c.exitCode == 0) {
    std::string& entry = before["WORK/NORVATH.CFG"];
    entry = entry.substr(0, entry.find(": ") + 2) + newText;
  } else {
    // The message, a line end and the error row are searched for as one piece, which proves that
    // the two rows follow each other directly.
    EXPECT_NE(run.transcript.find(c.message + "\n" + "Error " + std::to_string(c.exitCode) +
                                  " at pgm-ctr: " + std::to_string(c.location) + "\n"),
              std::string::npos)
        << run.transcript;
  }
  EXPECT_EQ(TreeOf(root.path()), before);
}

}  // namespace
