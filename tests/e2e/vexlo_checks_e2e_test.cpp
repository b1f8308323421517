// Every check before the first change, as a batch file meets it: a run
// that could not make every change it may make (write the picture in
// place, append to or make the /L log and the /X file) is refused under the
// banner, before "Testing File:", with a sentence that says what is wrong
// and the DOS error number of the cause as its exit code. The picture, its
// folder, the log's and the /X file's folders are exactly as before: no
// empty log, no /X file, no cut.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "folder_snapshot.h"
#include "gif_builder.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string keys = "A DESCRIPTION\x1b\r";
// With a comment, so that /X would have something to write, and bytes
// after the trailer, so that the report would cut them.
const GifBytes stream = SimpleGif(4, 2, "GIF89a").substr(0, SimpleGif(4, 2, "GIF89a").size() - 1) +
                        CommentBlock({"extension data"}) + GifTrailer();
const GifBytes upload = stream + "JUNK";

constexpr uid_t nobody = 65534;

bool CanRunAsAnOrdinaryUser() { return geteuid() != 0 || PathExists("/usr/bin/setpriv"); }

// The run as the tests' user, or as an ordinary user (nobody when the tests
// run as root), for whom a file without permission for them really cannot
// be written.
RunResult Vexlo(const ScratchDir& dir, const std::vector<std::string>& args, bool asOrdinaryUser) {
  if (!asOrdinaryUser || geteuid() != 0) return RunChild(VEXLO_PATH, args, keys, dir.path());
  std::vector<std::string> dropped{"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                                   "--clear-groups", VEXLO_PATH};
  dropped.insert(dropped.end(), args.begin(), args.end());
  return RunChild("/usr/bin/setpriv", dropped, keys, dir.path());
}

// The text of rows [from, to) that one long text filled: every row but the
// last was full, its trailing blanks dropped by the transcript.
std::string Wrapped(const std::vector<std::string>& rows, size_t from, size_t to) {
  std::string text;
  for (size_t row = from; row < to; ++row) {
    text += rows[row];
    if (row + 1 < to && rows[row].size() < 80) text += std::string(80 - rows[row].size(), ' ');
  }
  return text;
}

struct CheckCase {
  const char* name;
  // Makes the folder's contents besides PIC.GIF (which holds `upload`).
  std::function<void(const ScratchDir&)> setUp;
  std::vector<std::string> args;
  bool asOrdinaryUser;
  int exitCode;
  std::string sentence;
  int location;
  bool onlyAsRoot = false;                 // the case needs a file the tests' user does not own
  const char* lackedOnFatDisks = nullptr;  // what the case needs that FAT and exFAT have not
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class VexloCheckBeforeChange : public testing::TestWithParam<CheckCase> {};

TEST_P(VexloCheckBeforeChange, RefusesBeforeTestingFile) {
  const CheckCase& c = GetParam();
  if (c.asOrdinaryUser && !CanRunAsAnOrdinaryUser()) GTEST_SKIP() << "needs setpriv to drop root";
  if (c.onlyAsRoot && geteuid() != 0) GTEST_SKIP() << "needs a picture of another user";
  if (c.lackedOnFatDisks) SKIP_ON_FAT_DISKS(c.lackedOnFatDisks);
  ScratchDir dir;
  // The ordinary user may enter the folder and read the picture.
  chmod(dir.path().c_str(), 0755);
  WriteFileBytes(dir / "PIC.GIF", upload);
  chmod((dir / "PIC.GIF").c_str(), 0644);
  if (c.setUp) c.setUp(dir);
  const auto before = FolderSnapshot(dir.path());

  RunResult run = Vexlo(dir, c.args, c.asOrdinaryUser);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript << run.errors;
  EXPECT_EQ(run.transcript.find("Testing File:"), std::string::npos) << run.transcript;
  // The sentence under the banner (a long one wraps at column 80), then
  // the failure line.
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 5u) << run.transcript;
  EXPECT_EQ(Wrapped(rows, 3, rows.size() - 1), c.sentence) << run.transcript;
  EXPECT_EQ(rows.back(), "Error " + std::to_string(c.exitCode) + " at pgm-ctr: " + std::to_string(c.location));
  EXPECT_EQ(FolderSnapshot(dir.path()), before) << SnapshotChanges(before, FolderSnapshot(dir.path()));
}

void ReadOnlyPicture(const ScratchDir& dir) { chmod((dir / "PIC.GIF").c_str(), 0444); }

void ReadOnlyLogsFolder(const ScratchDir& dir) {
  chmod((dir / "PIC.GIF").c_str(), 0666);
  fs::create_directory(dir / "logs");
  chmod((dir / "logs").c_str(), 0555);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, VexloCheckBeforeChange,
    testing::Values(
        // The log's folder is missing: slashes (a Linux path, read whole) and
        // backslashes (the DOS reading) alike; the sentence names the first
        // folder that is not there.
        CheckCase{"LogThroughMissingFolderSlashes",
                  nullptr,
                  {"pic.gif", "/L:var/log/bbs/vexlo.log"},
                  false,
                  76,
                  "The log VAR/LOG/BBS/VEXLO.LOG cannot be made: the folder VAR does not exist.",
                  361},
        CheckCase{"LogThroughMissingFolderBackslashes",
                  nullptr,
                  {"/l:var\\log\\bbs\\vexlo.log", "pic.gif"},
                  false,
                  76,
                  "The log VAR\\LOG\\BBS\\VEXLO.LOG cannot be made: the folder VAR does not exist.",
                  361},
        CheckCase{"LogInAMissingSubfolder",
                  [](const ScratchDir& dir) { fs::create_directories(dir / "var/log"); },
                  {"pic.gif", "/L:var/log/bbs/vexlo.log"},
                  false,
                  76,
                  "The log VAR/LOG/BBS/VEXLO.LOG cannot be made: the folder var/log/BBS does not exist.",
                  361,
                  false,
                  "names without case: VAR and LOG are found under the typed spelling, so the sentence keeps it"},
        CheckCase{"LogIntoAReadOnlyFolder",
                  ReadOnlyLogsFolder,
                  {"pic.gif", "/l:logs/vexlo.log"},
                  true,
                  70,
                  "The log LOGS/VEXLO.LOG cannot be made: the folder LOGS is read-only for this user.",
                  362,
                  false,
                  "no mode bits there: chmod leaves every file writable"},
        // A log without a write permission bit is read-only, as DOS's
        // attribute was, for the superuser too.
        CheckCase{"ReadOnlyLog",
                  [](const ScratchDir& dir) {
                    WriteFileBytes(dir / "VEXLO.LOG", "an earlier line\n");
                    chmod((dir / "VEXLO.LOG").c_str(), 0444);
                  },
                  {"pic.gif", "/l"},
                  false,
                  75,
                  "The log VEXLO.LOG is read-only; make it writable to log the brand.",
                  359,
                  false,
                  "no mode bits there: chmod leaves every file writable"},
        CheckCase{"LogIsThePicture",
                  nullptr,
                  {"pic.gif", "/l:.\\PIC.GIF"},
                  false,
                  75,
                  "The log .\\PIC.GIF is the picture itself; name another file.",
                  354},
        // A read-only picture: as an ordinary user, and with mode 0444 for
        // the superuser too; nothing is cut.
        CheckCase{"ReadOnlyPictureAsAnOrdinaryUser",
                  ReadOnlyPicture,
                  {"pic.gif"},
                  true,
                  75,
                  "PIC.GIF is read-only; make it writable to brand it.",
                  350,
                  false,
                  "no mode bits there: chmod leaves every file writable"},
        CheckCase{"PictureOfAnotherUser",
                  nullptr,
                  {"pic.gif"},
                  true,
                  75,
                  "PIC.GIF is read-only; make it writable to brand it.",
                  350,
                  true,
                  "no owners there: every file is the mounting user's"},
        CheckCase{"ReadOnlyPictureMode0444",
                  ReadOnlyPicture,
                  {"pic.gif", "/x:notes.txt", "/l"},
                  false,
                  75,
                  "PIC.GIF is read-only; make it writable to brand it.",
                  350,
                  false,
                  "no mode bits there: chmod leaves every file writable"},
        // The /X file: a missing folder, a read-only file; no /X file is
        // made and no log either.
        CheckCase{"ExtractThroughMissingFolder",
                  nullptr,
                  {"pic.gif", "/x:notes/sub/x.txt", "/l"},
                  false,
                  76,
                  "The extract file NOTES/SUB/X.TXT cannot be made: the folder NOTES does not exist.",
                  370},
        CheckCase{"ReadOnlyExtractFile",
                  [](const ScratchDir& dir) {
                    WriteFileBytes(dir / "NOTES.TXT", "kept\n");
                    chmod((dir / "NOTES.TXT").c_str(), 0444);
                  },
                  {"pic.gif", "/x:notes.txt", "/l"},
                  false,
                  75,
                  "The extract file NOTES.TXT is read-only; make it writable to extract to it.",
                  368,
                  false,
                  "no mode bits there: chmod leaves every file writable"},
        CheckCase{"LogRefusedWithExtract",
                  nullptr,
                  {"pic.gif", "/x:notes.txt", "/l:nowhere\\v.log"},
                  false,
                  76,
                  "The log NOWHERE\\V.LOG cannot be made: the folder NOWHERE does not exist.",
                  361}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The README's first example of the fault: its script's old default log
// place, a backslash path from the root through a folder that a fresh
// system does not have.
TEST(VexloCheckBeforeChange, TheLogPlaceOfAFreshSystemIsRefused) {
  if (PathExists("/var/log/bbs")) GTEST_SKIP() << "this system has /var/log/bbs";
  if (!fs::is_directory("/var/log")) GTEST_SKIP() << "this system has no /var/log";
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", upload);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/L:\\var\\log\\bbs\\vexlo.log"}, keys, dir.path());
  EXPECT_EQ(run.exitCode, 76) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_GE(rows.size(), 5u) << run.transcript;
  EXPECT_NE(Wrapped(rows, 3, rows.size() - 1)
                .find("The log \\VAR\\LOG\\BBS\\VEXLO.LOG cannot be made: the folder /var/log/BBS does not exist."),
            std::string::npos)
      << run.transcript;
  EXPECT_EQ(run.transcript.find("Branding"), std::string::npos) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), upload);
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"PIC.GIF"});
}

// /CRC only reads: it checks none of this and changes nothing.
TEST(VexloCheckBeforeChange, CrcOnlyChecksNothing) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", upload);
  chmod((dir / "PIC.GIF").c_str(), 0444);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/crc", "/l:nowhere/v.log", "/x:nowhere/x.txt"}, "", dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  ASSERT_EQ(rows.size(), 4u) << run.transcript;
  EXPECT_EQ(rows[3], "CRC-32 for PIC.GIF is " + ReferenceCrcText(upload) + "H");
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), upload);
}

// A log made for the brand that then does not happen goes again: the
// picture lost its trailer between the report and the brand.
TEST(VexloCheckBeforeChange, AFailedBrandLeavesNoNewLog) {
  SKIP_WHERE_DISK_DEFECT("append", "the shell's append to the picture behind the run's back is refused");
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", stream);
  // The password's Enter comes after the picture is changed behind the
  // run's back, by the shell that feeds its keys.
  const std::string script =
      "{ printf 'TEXT\\033'; sleep 0.5; printf 'x' >> PIC.GIF; printf '\\r'; } | \"$0\" pic.gif /l:new.log";
  RunResult run = RunChild("/bin/sh", {"-c", script, VEXLO_PATH}, "", dir.path());
  EXPECT_EQ(run.exitCode, 255) << run.transcript;
  EXPECT_NE(run.transcript.find("End-of-GIF marker not found...Aborting!"), std::string::npos) << run.transcript;
  EXPECT_FALSE(PathExists(dir / "NEW.LOG"));
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), stream + "x");
}

}  // namespace
