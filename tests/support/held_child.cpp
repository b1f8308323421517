// Children with an input the test keeps in hand.
#include "held_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace {

constexpr int childTimeoutMs = 60000;

void NoteStatus(HeldChild& child, int status) {
  child.ended = true;
  if (WIFEXITED(status)) child.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) child.exitCode = 128 + WTERMSIG(status);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

HeldChild StartHeldChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                         const std::map<std::string, std::string>& environment) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!environment.count(text.substr(0, text.find('=')))) envTexts.push_back(text);
  }
  for (const auto& [name, value] : environment) envTexts.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (std::string& text : argvTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  for (std::string& text : envTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("no pipes");
  HeldChild child;
  child.pid = fork();
  if (child.pid < 0) throw std::runtime_error("cannot fork");
  if (child.pid == 0) {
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
  child.input = in[1];
  child.output = out[0];
  child.errors = err[0];
  return child;
}

void SendInput(HeldChild& child, const std::string& bytes) {
  size_t done = 0;
  while (child.input >= 0 && done < bytes.size()) {
    ssize_t n = write(child.input, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;  // the child no longer reads
    }
  }
}

void CloseInput(HeldChild& child) { CloseIfOpen(child.input); }

bool HasEnded(HeldChild& child, int waitMs) {
  for (int waited = 0; !child.ended; waited += 5) {
    int status = 0;
    pid_t got = waitpid(child.pid, &status, WNOHANG);
    if (got == child.pid) {
      NoteStatus(child, status);
      break;
    }
    if (waited >= waitMs) break;
    usleep(5000);
  }
  return child.ended;
}

void KillChild(HeldChild& child, int signalNumber) {
  if (!child.ended) kill(child.pid, signalNumber);
}

RunResult FinishChild(HeldChild& child) {
  CloseInput(child);
  RunResult result;
  int waitedMs = 0;
  while (child.output >= 0 || child.errors >= 0) {
    pollfd fds[2] = {{child.output, POLLIN, 0}, {child.errors, POLLIN, 0}};
    int ready = poll(fds, 2, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      waitedMs += 100;
      if (waitedMs >= childTimeoutMs) {
        KillChild(child, SIGKILL);
        waitedMs = 0;
      }
      continue;
    }
    char chunk[4096];
    int* fdsOwned[2] = {&child.output, &child.errors};
    std::string* texts[2] = {&result.transcript, &result.errors};
    for (int i = 0; i < 2; ++i) {
      if (*fdsOwned[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(*fdsOwned[i], chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(*fdsOwned[i]);
      }
    }
  }
  if (!child.ended) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    NoteStatus(child, status);
  }
  result.exitCode = child.exitCode;
  return result;
}
