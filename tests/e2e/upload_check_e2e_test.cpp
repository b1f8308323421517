// The README's upload-check script, taken from the README as printed and run
// as a new sysop would run it: a fresh folder of uploads, a fresh home with
// nothing in it, the built vexlo first on the PATH. Each upload gets the
// exit status the script promises (0 accept, 1 reject, 2 leave it to the
// sysop), and no run of the script ever brands a picture twice, also when
// it tries again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "gif_builder.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string readmePath = std::string(SOURCE_TREE) + "/README.md";
const std::string scriptMark = "<!-- script: upload-check -->\n```sh\n";
const GifBytes good = SimpleGif(4, 2, "GIF87a");

// The script block of the README, as printed.
std::string UploadScript() {
  const std::string readme = ReadFileBytes(readmePath);
  size_t start = readme.find(scriptMark);
  if (start == std::string::npos) return "";
  start += scriptMark.size();
  return readme.substr(start, readme.find("\n```\n", start) + 1 - start);
}

// How many brands the bytes carry: comment blocks that start with the tag.
int Brands(const std::string& bytes) {
  int brands = 0;
  const std::string tag = std::string("\x21\xFE\x04VX12", 7);
  for (size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1)) ++brands;
  return brands;
}

struct UploadCase {
  const char* name;
  std::string upload;     // what uploads/pic.gif holds ("": no such file)
  std::string uploadLog;  // UPLOAD_LOG ("" for the script's own place); "@" is the scratch folder
  int exitCode;           // of the script
  bool branded;
};

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

// The upload processor's folder (upload-check and uploads/, holding
// uploads/pic.gif unless the upload is "") and a home with nothing in it yet.
struct Site {
  explicit Site(const std::string& upload) {
    WriteFileBytes(script, UploadScript());
    // It is run through /bin/sh: where the disk refuses modes, it goes without.
    if (!ScratchDiskHas("chmod")) fs::permissions(script, fs::perms::owner_all);
    fs::create_directory(work / "uploads");
    if (!upload.empty()) WriteFileBytes(work / "uploads/pic.gif", upload);
  }
  ScratchDir work;
  ScratchDir home;
  std::string script = work / "upload-check";
};

std::map<std::string, std::string> Environment(const Site& site, const std::string& uploadLog) {
  const std::string programs = fs::path(VEXLO_PATH).parent_path().string();
  const char* path = std::getenv("PATH");
  return {{"PATH", programs + ":" + (path ? path : "/usr/bin:/bin")},
          {"HOME", site.home.path()},
          {"XDG_STATE_HOME", ""},
          {"UPLOAD_LOG", uploadLog}};
}

std::string WithScratch(std::string text, const Site& site) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) text.replace(at, 1, site.work.path());
  return text;
}

class UploadCheck : public testing::TestWithParam<UploadCase> {};

TEST_P(UploadCheck, GivesTheStatusItPromisesAndBrandsAtMostOnce) {
  const UploadCase& c = GetParam();
  if (c.branded)
    SKIP_WHERE_DISK_DEFECT("case-stale", "Vexlo brands PIC.GIF, the test reads pic.gif and finds it as it was before");
  ASSERT_FALSE(UploadScript().empty()) << "no upload-check script in the README";
  Site site(c.upload);
  RunResult run = RunChild("/bin/sh", {site.script, "uploads/pic.gif", "A sunset over the bay"}, "", site.work.path(),
                           Environment(site, WithScratch(c.uploadLog, site)));
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript << run.errors;

  const fs::path defaultLog = site.home / ".local/state/vexlo/VEXLO.LOG";
  if (c.upload.empty()) {
    EXPECT_TRUE(fs::is_empty(site.work / "uploads"));
    return;
  }
  const std::string after = ReadFileBytes(site.work / "uploads/pic.gif");
  EXPECT_EQ(Brands(after), c.branded ? 1 : 0);
  if (!c.branded) {
    EXPECT_EQ(after, c.upload);
    // The script's own log is made empty before the first run (it is the
    // board's index); a run that brands nothing puts nothing in it.
    EXPECT_TRUE(!PathExists(defaultLog) || ReadFileBytes(defaultLog).empty())
        << "a run that brands nothing logs nothing";
  }
  if (c.branded && c.uploadLog.empty()) {
    const std::string log = ReadFileBytes(defaultLog);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\tPIC.GIF\t"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Uploads, UploadCheck,
                         testing::Values(UploadCase{"Good", good, "", 0, true},
                                         UploadCase{"Truncated", good.substr(0, good.size() - 4), "", 1, false},
                                         UploadCase{"Junk", "PK\x03\x04 not a picture at all", "", 1, false},
                                         UploadCase{"Missing", "", "", 2, false},
                                         // A log whose folder is missing is refused before the picture
                                         // is touched: the sysop's set-up, not the upload.
                                         UploadCase{"LogFolderMissing", good, "@/logs/bbs/vexlo.log", 2, false},
                                         UploadCase{"LogFolderMissingBackslashes", good, "logs\\bbs\\vexlo.log", 2,
                                                    false}),
                         [](const testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// The processor run again on one upload, and a repeat of it: the script's
// log is its index, so the second run changes nothing and accepts, and the
// same picture under another name is rejected with Vexlo's sentence.
TEST(UploadCheckIndex, RunningTwiceBrandsOnceAndARepeatIsRejected) {
  SKIP_WHERE_DISK_DEFECT("case-stale", "Vexlo brands PIC.GIF, the test reads pic.gif and finds it as it was before");
  Site site(good);
  const auto env = Environment(site, "");
  RunResult first = RunChild("/bin/sh", {site.script, "uploads/pic.gif", "A sunset"}, "", site.work.path(), env);
  ASSERT_EQ(first.exitCode, 0) << first.transcript << first.errors;
  const std::string branded = ReadFileBytes(site.work / "uploads/pic.gif");
  const fs::path log = site.home / ".local/state/vexlo/VEXLO.LOG";
  const std::string logged = ReadFileBytes(log);

  RunResult again = RunChild("/bin/sh", {site.script, "uploads/pic.gif", "A sunset"}, "", site.work.path(), env);
  EXPECT_EQ(again.exitCode, 0) << again.transcript << again.errors;
  EXPECT_NE(again.transcript.find("PIC.GIF was branded here on "), std::string::npos) << again.transcript;
  EXPECT_EQ(ReadFileBytes(site.work / "uploads/pic.gif"), branded);
  EXPECT_EQ(Brands(branded), 1);
  EXPECT_EQ(ReadFileBytes(log), logged);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;

  for (const GifBytes& copy : {good, branded}) {
    WriteFileBytes(site.work / "uploads/copy.gif", copy);
    RunResult repeat = RunChild("/bin/sh", {site.script, "uploads/copy.gif"}, "", site.work.path(), env);
    EXPECT_EQ(repeat.exitCode, 1) << repeat.transcript << repeat.errors;
    EXPECT_NE(repeat.transcript.find("COPY.GIF is already on the board: PIC.GIF, branded "), std::string::npos)
        << repeat.transcript;
    EXPECT_EQ(ReadFileBytes(site.work / "uploads/copy.gif"), copy);
  }
  EXPECT_EQ(ReadFileBytes(log), logged);
}

// An index the sysop named that is not there (53), or is no index (54), is
// the set-up: the script's 2, the upload untouched.
TEST(UploadCheckIndex, AMissingOrBadIndexIsLeftToTheSysop) {
  for (const char* held : {"", "not\tan index\n"}) {
    Site site(good);
    if (*held != '\0') WriteFileBytes(site.work / "uploads/BOARD.LOG", held);
    RunResult run = RunChild("/bin/sh", {site.script, "uploads/pic.gif", "A sunset"}, "", site.work.path(),
                             Environment(site, "BOARD.LOG"));
    EXPECT_EQ(run.exitCode, 2) << run.transcript << run.errors;
    EXPECT_NE(run.transcript.find(*held ? "Error 54 at pgm-ctr:" : "Error 53 at pgm-ctr:"), std::string::npos)
        << run.transcript;
    EXPECT_EQ(ReadFileBytes(site.work / "uploads/pic.gif"), good);
  }
}

// A picture that another run holds (70, before any change) is tried again
// and branded once the other run lets go: exactly one brand.
TEST(UploadCheckRetry, ABusyPictureIsTriedAgainAndBrandedOnce) {
  if (!PathExists("/usr/bin/flock")) GTEST_SKIP() << "flock(1) is not installed";
  SKIP_WHERE_DISK_DEFECT("case-locks", "the test holds pic.gif, Vexlo locks PIC.GIF and is not kept out");
  Site site(good);
  // The picture is held for 1.5 seconds: Vexlo's first run waits one second
  // for it and gives up with 70; the script's next run, two seconds later,
  // gets it.
  const std::string command =
      "flock uploads/pic.gif sleep 1.5 & sleep 0.3; /bin/sh \"$0\" uploads/pic.gif 'A sunset'; s=$?; wait; exit $s";
  RunResult run = RunChild("/bin/sh", {"-c", command, site.script}, "", site.work.path(), Environment(site, ""));
  EXPECT_EQ(run.exitCode, 0) << run.transcript << run.errors;
  EXPECT_NE(run.transcript.find("PIC.GIF is being changed by another run; try again later."), std::string::npos)
      << run.transcript;
  EXPECT_EQ(Brands(ReadFileBytes(site.work / "uploads/pic.gif")), 1);
}

}  // namespace
