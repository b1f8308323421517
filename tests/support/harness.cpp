// Scratch folders, whole-file helpers, and the built programs run as child
// processes.
#include "harness.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "child_spawn.h"

namespace {

namespace fs = std::filesystem;

// Gives tests temporary folders, file helpers and runs of built programs as child processes.
// RunChild is the base of the runs: RunWithFault adds a fault plan to the environment and reads
// from the result whether the plan took effect, and RunFaultTable repeats an attempt with plans
// for call 1, 2 and so on until one is not struck. ScratchDir and WorkingDir undo their work in
// the destructor. The working folder belongs to the whole process, so nested WorkingDir scopes
// must end in reverse order.
constexpr int childTimeoutMs = 60000;

// Tests make files read-only on purpose; the folder must still go away.
void MakeWritable(const fs::path& root) {
  std::error_code error;
  // The root comes first, since a folder that cannot be read or searched cannot be walked.
  // Subfolders get their rights before the increment that enters them.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Setting permissions follows links, so without this check a link's target outside the folder
    // would be changed.
    if (it->is_symlink(error)) continue;
    fs::permissions(it->path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (it->is_directory(error) ? fs::perms::owner_exec : fs::perms::none),
                    fs::perm_options::add, error);
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  // The tests run again on a FAT or exFAT disk image (tests/disks): their
  // scratch folders are then made there.
  const char* root = std::getenv("BBS_SCRATCH_ROOT");
  const char* base = root && *root ? root : std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gifbbs-test-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder: " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  MakeWritable(path_);
  fs::remove_all(path_, error);
}

std::string ScratchDiskKind() {
  const char* kind = std::getenv("BBS_SCRATCH_DISK");
  return kind ? kind : "";
}

bool ScratchDiskHas(const std::string& defect) {
  const char* list = std::getenv("BBS_SCRATCH_DEFECTS");
  if (ScratchDiskKind().empty() || !list || !*list) return false;
  std::ifstream in(list);
  for (std::string word; std::getline(in, word);) {
    if (word == defect) return true;
  }
  return false;
}

WorkingDir::WorkingDir(const std::string& path) {
  previous_ = fs::current_path().string();
  fs::current_path(path);
}

WorkingDir::~WorkingDir() {
  std::error_code error;
  fs::current_path(previous_, error);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, error));
}

std::string RandomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  // The generator's raw output for a seed is fixed by the C++ standard, while a distribution's
  // results may differ between libraries.
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::vector<std::string> RunResult::Rows() const {
  std::vector<std::string> rows;
  size_t from = 0;
  while (from < transcript.size()) {
    size_t end = transcript.find('\n', from);
    // Text after the last line feed is a row too, but a final line feed adds none: "a\n\nb\n"
    // gives a, an empty row and b.
    if (end == std::string::npos) end = transcript.size();
    rows.push_back(transcript.substr(from, end - from));
    from = end + 1;
  }
  return rows;
}

std::vector<std::string> TranscriptRows(const RunResult& run) {
  std::vector<std::string> rows = run.Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                   const std::string& workDir, const std::map<std::string, std::string>& environment) {
  SpawnedChild child = SpawnChild(program, args, workDir, environment);
  RunResult result;
  // When the exchange fails the child is killed first; otherwise WaitForChild could block on a
  // child that never ends.
  if (!ExchangeWithChild(child, input, result.transcript, result.errors, childTimeoutMs)) kill(child.pid, SIGKILL);
  CloseIfOpen(child.input);
  CloseIfOpen(child.output);
  CloseIfOpen(child.errors);
  result.exitCode = WaitForChild(child.pid);
  return result;
}

FaultRun RunWithFault(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      const std::string& workDir, const std::string& plan,
                      const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> settings = environment;
  settings["HOST_FAULT"] = plan;
  FaultRun fault;
  fault.run = RunChild(program, args, input, workDir, settings);
  // This must match what the child writes when the plan strikes. If it never matched,
  // RunFaultTable would stop at its first call and return 0.
  fault.struck = fault.run.errors.find("host fault: call ") != std::string::npos;
  fault.crashed = fault.run.exitCode == 128 + SIGKILL;
  return fault;
}

long RunFaultTable(const std::function<std::string(long)>& planFor,
                   const std::function<FaultRun(const std::string&)>& attempt) {
  // A bound, so that a run that never ends its host calls cannot hang the test.
  constexpr long mostCalls = 100000;
  long call = 1;
  for (; call <= mostCalls; ++call) {
    if (!attempt(planFor(call)).struck) break;
  }
  // The loop stops at the first call not struck: with calls 1 to 3 struck and 4 not, the result is
  // 3.
  return call - 1;
}

std::vector<std::string> SentenceRows(std::string sentence) {
  std::vector<std::string> rows;
  while (sentence.size() > 79) {
    // A blank at index 79 still fits, since the row before it is then exactly 79 long; the blank
    // itself is dropped.
    size_t blank = sentence.rfind(' ', 79);
    rows.push_back(sentence.substr(0, blank));
    sentence.erase(0, blank + 1);
  }
  if (!sentence.empty()) rows.push_back(sentence);
  return rows;
}
