// Child processes that run alongside the test.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

constexpr int childTimeoutMs = 60000;

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!extra.count(text.substr(0, text.find('=')))) entries.push_back(text);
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

}  // namespace

RunningChild StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workDir, const std::map<std::string, std::string>& environment,
                        ChildOutput output) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = EnvironmentWith(environment);
  std::vector<char*> argv = PointersTo(argvTexts);
  std::vector<char*> envp = PointersTo(envTexts);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("cannot make pipes");
  int full = output == ChildOutput::FullDisk ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
  if (output == ChildOutput::FullDisk && full < 0) throw std::runtime_error("cannot open /dev/full");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    dup2(in[0], 0);
    if (output == ChildOutput::Pipe) dup2(out[1], 1);
    if (output == ChildOutput::FullDisk) dup2(full, 1);
    if (output == ChildOutput::Closed) close(1);
    dup2(err[1], 2);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (full >= 0) close(full);
  RunningChild child;
  child.pid = pid;
  child.keysFd = in[1];
  child.outFd = out[0];
  child.errFd = err[0];
  if (output != ChildOutput::Pipe) CloseIfOpen(child.outFd);
  return child;
}

void SendKeys(RunningChild& child, const std::string& keys) {
  size_t done = 0;
  while (child.keysFd >= 0 && done < keys.size()) {
    ssize_t n = write(child.keysFd, keys.data() + done, keys.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      CloseIfOpen(child.keysFd);  // the child is gone
    }
  }
}

void CloseKeys(RunningChild& child) { CloseIfOpen(child.keysFd); }

void SignalChild(const RunningChild& child, int signalNumber) { kill(child.pid, signalNumber); }

bool ChildRunning(const RunningChild& child) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

RunResult FinishChild(RunningChild& child) {
  CloseKeys(child);
  int waitedMs = 0;
  while ((child.outFd >= 0 || child.errFd >= 0) && waitedMs < childTimeoutMs) {
    pollfd fds[2] = {{child.outFd, POLLIN, 0}, {child.errFd, POLLIN, 0}};
    int ready = poll(fds, 2, 100);
    if (ready == 0) waitedMs += 100;
    if (ready <= 0) continue;
    char chunk[4096];
    int* ends[2] = {&child.outFd, &child.errFd};
    std::string* texts[2] = {&child.out, &child.err};
    for (int i = 0; i < 2; ++i) {
      if (*ends[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(*ends[i], chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(*ends[i]);
      }
    }
  }
  if (waitedMs >= childTimeoutMs) kill(child.pid, SIGKILL);
  CloseIfOpen(child.outFd);
  CloseIfOpen(child.errFd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  result.transcript = child.out;
  result.errors = child.err;
  child.pid = -1;
  return result;
}

bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
