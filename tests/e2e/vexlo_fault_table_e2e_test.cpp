// Vexlo's brand against every host call that can go wrong. For three
// pictures (a plain GIF87a, a GIF89a with bytes after its trailer, a picture
// branded before) the fault build runs a whole brand once per host call:
// that call fails (EIO, or ENOSPC for the writes, or EIO from that write or
// sync on while cuts still work), or the process is killed there. After
// every run the picture must still read as it was (the test's own GIF reader
// finds the original pixels) and Vexlo's walker must accept it; a run that
// ends with 0 must have branded it completely, and one that did not must
// say so by its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "gif_builder.h"
#include "gif_decoder.h"
#include "gif_walker.h"
#include "harness.h"
#include "program.h"

namespace {

const std::string keys = "HELLO\x1b\r";  // one description line, Esc, Enter at the password
const std::map<std::string, std::string> board{{"VEXLO_BOARD", "Fault Board"}};

struct Picture {
  const char* name;
  GifBytes upload;
};

BrandFields EarlierBrand() {
  BrandFields fields;
  fields.crcText = "0BADF00D";
  fields.dateText = "02-01-1992";
  fields.descriptionLines = {"FIRST"};
  return fields;
}

const GifBytes plain = SimpleGif(4, 2, "GIF87a");
const Picture pictures[] = {
    {"Gif87a", plain},
    {"Gif89aWithBytesAfterTheTrailer", SimpleGif(4, 2, "GIF89a") + "JUNK;"},
    {"BrandedBefore", plain.substr(0, plain.size() - 1) + BrandBlock(EarlierBrand()) + GifTrailer()},
};

struct Plan {
  const char* name;
  std::string (*planFor)(long call);
};

const Plan plans[] = {
    {"EveryCallFailsWithEio", [](long n) { return "fail:" + std::to_string(n) + ":EIO"; }},
    {"EveryWriteFailsWithEnospc", [](long n) { return "fail:" + std::to_string(n) + ":ENOSPC:pwrite,write"; }},
    {"WritesAndSyncsFailFromOneOn", [](long n) { return "fail:" + std::to_string(n) + "+:EIO:pwrite,fsync"; }},
    {"KilledAtEveryCall", [](long n) { return "crash:" + std::to_string(n); }},
};

struct TableCase {
  const Picture* picture;
  const Plan* plan;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.picture->name << "/" << c.plan->name; }

// What a run under the plan left, checked.
struct Figures {
  long runs = 0;  // runs the plan struck (host calls failed or crashed at)
  long crashes = 0;
  long damaged = 0;       // pictures the reader or the walker refuses, or with other pixels
  long lost = 0;          // pictures gone or emptied
  long falseSuccess = 0;  // exit 0 without the whole brand, or "Succesful!" with a failure
};

bool WalkerAccepts(const std::string& path) {
  ResetProgramState();
  GifFacts facts;
  return WalkGif(path, "", facts) == walkDone;
}

class VexloFaultTable : public testing::TestWithParam<TableCase> {
 protected:
  // The picture as a run that nothing strikes brands it.
  GifBytes Reference() {
    ScratchDir dir;
    WriteFileBytes(dir / "PIC.GIF", GetParam().picture->upload);
    FaultRun run = RunWithFault(VEXLO_FAULTS_PATH, {"pic.gif"}, keys, dir.path(), "count", board);
    EXPECT_EQ(run.run.exitCode, 0) << run.run.transcript << run.run.errors;
    return ReadFileBytes(dir / "PIC.GIF");
  }
};

TEST_P(VexloFaultTable, PictureSurvivesEveryStrike) {
  SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  const TableCase& c = GetParam();
  const GifBytes& upload = c.picture->upload;
  const std::vector<DecodedFrame> pixels = DecodeGif(upload).frames;
  ASSERT_FALSE(pixels.empty());
  GifBytes branded = Reference();
  Figures figures;
  long calls = RunFaultTable(c.plan->planFor, [&](const std::string& plan) {
    ScratchDir dir;
    WriteFileBytes(dir / "PIC.GIF", upload);
    FaultRun run = RunWithFault(VEXLO_FAULTS_PATH, {"pic.gif"}, keys, dir.path(), plan, board);
    if (!run.struck) return run;
    ++figures.runs;
    if (run.crashed) ++figures.crashes;
    const std::string what = plan + "\n" + run.run.transcript + run.run.errors;
    if (!PathExists(dir / "PIC.GIF") || std::filesystem::file_size(dir / "PIC.GIF") == 0) {
      ++figures.lost;
      ADD_FAILURE() << "picture lost: " << what;
      return run;
    }
    GifBytes after = ReadFileBytes(dir / "PIC.GIF");
    DecodedGif read = DecodeGif(after);
    bool walks = WalkerAccepts(dir / "PIC.GIF");
    if (!read.error.empty() || read.frames != pixels || !walks) {
      ++figures.damaged;
      ADD_FAILURE() << "picture damaged (" << (read.error.empty() ? "walker" : read.error) << "): " << what;
    }
    bool claimed = run.run.transcript.find("Succesful!") != std::string::npos;
    if (!run.crashed && run.run.exitCode == 0 && after != branded) {
      // A run across midnight dates its brand a day later: ask again once.
      if (after != (branded = Reference())) {
        ++figures.falseSuccess;
        ADD_FAILURE() << "exit 0 without the whole brand: " << what;
      }
    }
    if (claimed && run.run.exitCode != 0) {
      ++figures.falseSuccess;
      ADD_FAILURE() << "\"Succesful!\" shown by a failed run: " << what;
    }
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"PIC.GIF"}) << what;
    return run;
  });
  EXPECT_GT(calls, 0);
  std::cout << "[ figures  ] " << c.picture->name << "/" << c.plan->name << ": host calls struck " << figures.runs
            << ", crashes taken " << figures.crashes << ", pictures damaged " << figures.damaged << ", lost "
            << figures.lost << ", false successes " << figures.falseSuccess << "\n";
  RecordProperty("struck", std::to_string(figures.runs));
  RecordProperty("crashes", std::to_string(figures.crashes));
  RecordProperty("damaged", std::to_string(figures.damaged + figures.lost));
}

std::vector<TableCase> AllCases() {
  std::vector<TableCase> cases;
  for (const Picture& picture : pictures)
    for (const Plan& plan : plans) cases.push_back({&picture, &plan});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, VexloFaultTable, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<TableCase>& info) {
                           return std::string(info.param.picture->name) + "_" + info.param.plan->name;
                         });

// Writes and syncs fail from the version-byte write on, while cuts still
// work: the brand is already whole in front of a new trailer, and the old
// trailer cannot be put back, so the block stays rather than being cut
// off behind a stream that still leads into it. The run fails (57).
TEST(VexloFaultCase, VersionByteWriteFailsWithTheBlockInPlace) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", plain);
  // pwrite and fsync only: the block, its sync, the introducer, its sync,
  // then the version byte.
  FaultRun run = RunWithFault(VEXLO_FAULTS_PATH, {"pic.gif"}, keys, dir.path(), "fail:5+:EIO:pwrite,fsync", board);
  ASSERT_TRUE(run.struck);
  EXPECT_NE(run.run.errors.find("(pwrite)"), std::string::npos) << run.run.errors;
  EXPECT_EQ(run.run.exitCode, 57) << run.run.transcript;
  EXPECT_EQ(run.run.transcript.find("Succesful!"), std::string::npos);
  GifBytes after = ReadFileBytes(dir / "PIC.GIF");
  EXPECT_EQ(after.substr(0, 6), "GIF87a");
  EXPECT_EQ(after.back(), ';');
  EXPECT_NE(after.find("VX12"), std::string::npos);
  EXPECT_TRUE(WalkerAccepts(dir / "PIC.GIF"));
  EXPECT_EQ(DecodeGif(after).frames, DecodeGif(plain).frames);
}

// --- Killed while putting a failed brand back --------------------------------
//
// The fault build fails or kills at one call per run; to kill a run in the
// middle of putting a failed brand back, strace fails one write or sync of
// the brand (EIO) and the fault build kills the run at a later call. For
// every write or sync of the brand that can fail, the run is killed at
// every write, sync and cut of the put-back in turn.

const std::string strace = "/usr/bin/strace";
const std::string fileCalls = "pwrite,fsync,ftruncate";

struct TracedCall {
  std::string name;  // pwrite64, fsync, ftruncate
  int nth;           // its number among the calls of that name
  bool injected;
};

// The file calls of one run under strace, in order.
std::vector<TracedCall> TraceOf(const std::string& path) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> counts;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0) continue;
    std::string name = line.substr(0, paren);
    calls.push_back({name, ++counts[name], line.find("(INJECTED)") != std::string::npos});
  }
  return calls;
}

FaultRun RunTraced(const ScratchDir& dir, const std::string& inject, const std::string& plan) {
  std::vector<std::string> args{"-o", dir / "trace", "-e", "trace=pwrite64,fsync,ftruncate"};
  if (!inject.empty()) args.insert(args.end(), {"-e", "inject=" + inject});
  args.insert(args.end(), {VEXLO_FAULTS_PATH, "pic.gif"});
  ScratchDir work;
  WriteFileBytes(work / "PIC.GIF", plain);
  // The leak checker of a sanitizer build cannot run under a tracer.
  std::map<std::string, std::string> settings = board;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  settings["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  FaultRun run = RunWithFault(strace, args, keys, work.path(), plan, settings);
  std::filesystem::copy_file(work / "PIC.GIF", dir / "PIC.GIF", std::filesystem::copy_options::overwrite_existing);
  return run;
}

TEST(VexloPutBack, PictureSurvivesAKillAtEveryStepOfIt) {
  SKIP_WHERE_DISK_DEFECT("chmod", "the test copies pictures with std::filesystem::copy_file, which sets the mode");
  if (!PathExists(strace) || RunChild(strace, {"-o", "/dev/null", "/bin/true"}, "", "/").exitCode != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::vector<DecodedFrame> pixels = DecodeGif(plain).frames;
  ScratchDir dir;
  ASSERT_EQ(RunTraced(dir, "", "count").run.exitCode, 0);
  std::vector<TracedCall> brand;
  for (const TracedCall& call : TraceOf(dir / "trace")) {
    if (call.name == "pwrite64" || !brand.empty()) brand.push_back(call);
  }
  ASSERT_EQ(brand.size(), 6u) << "the block, the introducer and the version byte, each with its sync";
  long killed = 0, damaged = 0;
  for (const TracedCall& failing : brand) {
    const std::string inject = failing.name + ":error=EIO:when=" + std::to_string(failing.nth);
    ASSERT_NE(RunTraced(dir, inject, "count").run.exitCode, 0) << inject;
    std::vector<TracedCall> calls = TraceOf(dir / "trace");
    size_t struck = 0;
    while (struck < calls.size() && !calls[struck].injected) ++struck;
    ASSERT_LT(struck, calls.size()) << inject;
    for (size_t at = struck + 1; at < calls.size(); ++at) {
      std::string plan = "crash:" + std::to_string(at + 1) + "::" + fileCalls;
      FaultRun run = RunTraced(dir, inject, plan);
      EXPECT_TRUE(run.crashed) << inject << " " << plan << "\n" << run.run.errors;
      ++killed;
      GifBytes after = ReadFileBytes(dir / "PIC.GIF");
      if (DecodeGif(after).frames != pixels || !DecodeGif(after).error.empty() || !WalkerAccepts(dir / "PIC.GIF")) {
        ++damaged;
        ADD_FAILURE() << "damaged after " << inject << " and " << plan;
      }
    }
  }
  EXPECT_GT(killed, 0);
  std::cout << "[ figures  ] put-back: writes and syncs failed " << brand.size() << ", kills taken in the put-back "
            << killed << ", pictures damaged " << damaged << "\n";
}

}  // namespace
