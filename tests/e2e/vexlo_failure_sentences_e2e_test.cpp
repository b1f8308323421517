// The common mistakes with a picture, as the built program meets them: each
// says in words what is wrong on the row before the failure line, keeps its
// error number as exit code, and names its own place after "pgm-ctr:", so
// that no two of them read the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <set>

#include "gif_builder.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string keys = "HELLO\x1b\r";

struct Mistake {
  const char* name;
  std::function<void(const ScratchDir&)> plant;  // besides pic.gif, a picture of the run's own
  std::vector<std::string> args;
  bool asOrdinaryUser;                     // root may write a read-only file: the run drops to nobody
  std::string plan;                        // HOST_FAULT for the fault build, "" for the product
  std::string sentence;                    // the row before "Error N at pgm-ctr: L"
  int errorNumber;                         // also the exit code
  const char* lackedOnFatDisks = nullptr;  // what the mistake needs that FAT and exFAT have not
};

TEST(VexloFailureSentences, EachMistakeSaysWhatIsWrongWithItsOwnPlace) {
  const GifBytes picture = SimpleGif(4, 2, "GIF87a");
  const Mistake mistakes[] = {
      {"a folder as the picture",
       [](const ScratchDir& dir) { fs::create_directory(dir / "pics"); },
       {"pics"},
       false,
       "",
       "PICS is a folder, not a file.",
       75},
      {"a wildcard pattern",
       [](const ScratchDir&) {},
       {"*.gif"},
       false,
       "",
       "*.GIF is a wildcard pattern; name one file.",
       64},
      {"a read-only picture",
       [](const ScratchDir& dir) { chmod((dir / "pic.gif").c_str(), 0444); },
       {"pic.gif"},
       true,
       "",
       "PIC.GIF is read-only; make it writable to brand it.",
       75,
       "no mode bits there"},
      {"a full disk during the brand",
       [](const ScratchDir&) {},
       {"pic.gif"},
       false,
       "fail:1:ENOSPC:pwrite",
       "The disk holding PIC.GIF is full.",
       61},
  };
  std::set<std::string> places;
  for (const Mistake& c : mistakes) {
    SCOPED_TRACE(c.name);
    if (c.lackedOnFatDisks && !ScratchDiskKind().empty()) {
      std::cout << c.name << ": left out on the " << ScratchDiskKind() << " disk, " << c.lackedOnFatDisks << "\n";
      continue;
    }
    if (c.asOrdinaryUser && geteuid() == 0 && !PathExists("/usr/bin/setpriv")) {
      ADD_FAILURE() << "needs setpriv to run as an ordinary user";
      continue;
    }
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    WriteFileBytes(dir / "pic.gif", picture);
    c.plant(dir);
    RunResult run;
    if (!c.plan.empty()) {
      FaultRun fault = RunWithFault(VEXLO_FAULTS_PATH, c.args, keys, dir.path(), c.plan);
      EXPECT_TRUE(fault.struck) << fault.run.errors;
      run = fault.run;
    } else if (c.asOrdinaryUser && geteuid() == 0) {
      std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", VEXLO_PATH};
      args.insert(args.end(), c.args.begin(), c.args.end());
      run = RunChild("/usr/bin/setpriv", args, keys, dir.path());
    } else {
      run = RunChild(VEXLO_PATH, c.args, keys, dir.path());
    }
    EXPECT_EQ(run.exitCode, c.errorNumber) << run.transcript << run.errors;
    std::vector<std::string> rows = TranscriptRows(run);
    ASSERT_GE(rows.size(), 2u) << run.transcript;
    EXPECT_EQ(rows[rows.size() - 2], c.sentence) << run.transcript;
    std::smatch place;
    const std::string& last = rows.back();
    ASSERT_TRUE(
        std::regex_match(last, place, std::regex("Error " + std::to_string(c.errorNumber) + " at pgm-ctr: ([0-9]+)")))
        << last;
    EXPECT_TRUE(places.insert(place[1]).second) << "another mistake ends at " << place[1];
    // Nothing was changed: the picture is as it was.
    EXPECT_EQ(ReadFileBytes(dir / "pic.gif"), picture);
  }
}

}  // namespace
