// Scratch folders, whole-file helpers, and the built programs run as child
// processes.
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <tuple>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int childTimeoutMs = 60000;

// Tests make files read-only on purpose; the folder must still go away.
void MakeWritable(const fs::path& root) {
  std::error_code error;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_symlink(error)) continue;
    fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write |
                                    (it->is_directory(error) ? fs::perms::owner_exec : fs::perms::none),
                    fs::perm_options::add, error);
  }
}

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (!extra.count(name)) entries.push_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Feeds the child's standard input and drains its output at the same time,
// so that neither side can block the other on a full pipe.
bool Exchange(int& inFd, int& outFd, int& errFd, const std::string& input, std::string& out, std::string& err) {
  size_t written = 0;
  if (input.empty()) CloseIfOpen(inFd);
  int64_t waitedMs = 0;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int ready = poll(fds, 3, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      waitedMs += 100;
      if (waitedMs >= childTimeoutMs) return false;
      continue;
    }
    if (inFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) CloseIfOpen(inFd);
    }
    char chunk[4096];
    for (auto [fd, text, index] : {std::tuple{&outFd, &out, 1}, std::tuple{&errFd, &err, 2}}) {
      if (*fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t n = read(*fd, chunk, sizeof chunk);
        if (n > 0) {
          text->append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          CloseIfOpen(*fd);
        }
      }
    }
  }
  return true;
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gifbbs-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder: " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  MakeWritable(path_);
  fs::remove_all(path_, error);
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
  return fs::exists(fs::symlink_status(path, error));
}

std::vector<std::string> RunResult::Rows() const {
  std::vector<std::string> rows;
  size_t from = 0;
  while (from < transcript.size()) {
    size_t end = transcript.find('\n', from);
    if (end == std::string::npos) end = transcript.size();
    rows.push_back(transcript.substr(from, end - from));
    from = end + 1;
  }
  return rows;
}

RunResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                   const std::string& workDir, const std::map<std::string, std::string>& environment) {
  // A child that stops reading must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = EnvironmentWith(environment);
  std::vector<char*> argv = PointersTo(argvTexts);
  std::vector<char*> envp = PointersTo(envTexts);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("cannot make pipes");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  RunResult result;
  bool finished = Exchange(in[1], out[0], err[0], input, result.transcript, result.errors);
  if (!finished) kill(pid, SIGKILL);
  CloseIfOpen(in[1]);
  CloseIfOpen(out[0]);
  CloseIfOpen(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  return result;
}

FaultRun RunWithFault(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      const std::string& workDir, const std::string& plan,
                      const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> settings = environment;
  settings["HOST_FAULT"] = plan;
  FaultRun fault;
  fault.run = RunChild(program, args, input, workDir, settings);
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
  return call - 1;
}
