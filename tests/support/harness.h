// Running the built programs in tests as child processes, in a scratch
// folder (in_process_run.h runs them in-process).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "error_of.h"
#include "text.h"

// A fresh empty folder under the system's temporary folder, removed with
// everything in it at the end of the scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// "fat" or "exfat" when the scratch folders are on such a disk image
// (tests/disks/disk_image.sh), "" on the machine's own disk.
std::string ScratchDiskKind();
// A test that needs what FAT and exFAT lack (links, names in two cases, mode
// bits) skips there, saying why.
#define SKIP_ON_FAT_DISKS(why)                                                               \
  do {                                                                                       \
    if (!ScratchDiskKind().empty()) GTEST_SKIP() << ScratchDiskKind() << " disk: " << (why); \
  } while (0)

// Whether the scratch disk shows a defect of its FUSE daemon that the mount
// step's probes found (tests/disks/disk_image.sh names them: "overwrite",
// "append", "case-stale"). False on the ordinary disk.
bool ScratchDiskHas(const std::string& defect);
// A test case that the defect spoils skips there, naming it: when the
// daemon is mended the probe no longer finds it and the case runs.
#define SKIP_WHERE_DISK_DEFECT(defect, why)                                                            \
  do {                                                                                                 \
    if (ScratchDiskHas(defect))                                                                        \
      GTEST_SKIP() << ScratchDiskKind() << " disk shows the defect \"" << (defect) << "\": " << (why); \
  } while (0)

// Changes the working folder for the scope (in-process runs open relative names).
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& path);
  ~WorkingDir();
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::string previous_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// `length` bytes of every value, the same for the same seed.
std::string RandomBytes(size_t length, uint32_t seed);

struct RunResult {
  int exitCode = -1;
  std::string transcript;  // the headless transcript (UTF-8), or the child's standard output
  std::string errors;      // the child's standard error (children only)
  // Rows of the transcript, split at line feeds.
  std::vector<std::string> Rows() const;
};

// The rows of the run's transcript without the empty rows after its last text.
std::vector<std::string> TranscriptRows(const RunResult& run);
// The names in a folder (not below it), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// A built program (VEXLO_PATH, PRADEL_PATH, SYLVANE_PATH) as a child process
// with its standard input fed from `input` (a pipe: headless mode), in the
// working folder `workDir`, with extra environment settings.
RunResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                   const std::string& workDir, const std::map<std::string, std::string>& environment = {});

// One run of a program's fault build (VEXLO_FAULTS_PATH, PRADEL_FAULTS_PATH,
// SYLVANE_FAULTS_PATH) under a fault plan, the setting HOST_FAULT (see
// shared/host_faults.cpp): "fail:N:EIO", "crash:N", ...
struct FaultRun {
  RunResult run;
  bool struck = false;   // the plan reached its call
  bool crashed = false;  // the run was killed there
};
FaultRun RunWithFault(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      const std::string& workDir, const std::string& plan,
                      const std::map<std::string, std::string>& environment = {});

// A fault table: for N = 1, 2, ... `attempt` runs with the plan made from
// `planFor(N)` on a fresh fixture and checks what it left; the table ends at
// the first N that the run no longer reaches. Returns how many runs the plan
// struck (the host calls of one whole run).
long RunFaultTable(const std::function<std::string(long)>& planFor,
                   const std::function<FaultRun(const std::string&)>& attempt);

// A sentence as the 80-column screen shows it on rows of its own: rows of
// at most 79 columns, broken at the last blank that fits.
std::vector<std::string> SentenceRows(std::string sentence);
