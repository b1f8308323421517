// Child processes for the tests: started with pipes, read to their end.
#include "child_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <tuple>

// Starts a program with pipes on its standard streams, moves bytes both ways and turns its end
// into an exit code. SpawnChild hands the test its pipe ends in a SpawnedChild, ExchangeWithChild
// feeds and drains them in one poll loop, and WaitForChild reaps the process. Drain before
// waiting, because a child blocked on a full pipe does not end. A descriptor of -1 means closed,
// and CloseIfOpen keeps to that, which is how the loop knows it is done.
extern char** environ;

namespace {

constexpr int pollMs = 100;

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    // An inherited variable that the test sets itself is left out, so that the name does not
    // appear twice in the child's environment.
    if (!extra.count(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the strings' own buffers, so texts must stay alive and unchanged until
// execve; the closing null marks the end of the list for it.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnedChild SpawnChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        const std::map<std::string, std::string>& environment, ChildOutput output) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = EnvironmentWith(environment);
  std::vector<char*> argv = PointersTo(argvTexts);
  std::vector<char*> envp = PointersTo(envTexts);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from holding the write end of its own input, which would hide
  // end of file from it. The dup2 copies do not inherit the flag, so 0, 1 and 2 stay open.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("cannot make pipes");
  }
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
    // _exit leaves without flushing the stdio buffers copied from the test, which would otherwise
    // be written twice.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The test must drop its copies of the child's ends, or reading the output would never reach end
  // of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (full >= 0) close(full);
  SpawnedChild child;
  child.pid = pid;
  child.input = in[1];
  child.output = out[0];
  child.errors = err[0];
  if (output != ChildOutput::Pipe) CloseIfOpen(child.output);
  return child;
}

bool ExchangeWithChild(SpawnedChild& child, const std::string& input, std::string& output, std::string& errors,
                       int timeoutMs) {
  size_t written = 0;
  if (input.empty()) CloseIfOpen(child.input);
  // A blocking write of a large input could stall here while the child stalls on its own full
  // output pipe.
  if (child.input >= 0) fcntl(child.input, F_SETFL, O_NONBLOCK);
  int waitedMs = 0;
  while (child.output >= 0 || child.errors >= 0) {
    pollfd fds[3] = {{child.input, POLLOUT, 0}, {child.output, POLLIN, 0}, {child.errors, POLLIN, 0}};
    int ready = poll(fds, 3, pollMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      // Only rounds without any event count, and they add up over the whole call.
      waitedMs += pollMs;
      if (waitedMs >= timeoutMs) return false;
      continue;
    }
    if (child.input >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(child.input, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) CloseIfOpen(child.input);
    }
    char chunk[4096];
    for (auto [fd, text, index] : {std::tuple{&child.output, &output, 1}, std::tuple{&child.errors, &errors, 2}}) {
      // Once the child has closed its end, poll may report POLLHUP alone, and the read that
      // follows returns 0 and closes the descriptor.
      if (*fd < 0 || (fds[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(*fd, chunk, sizeof chunk);
      if (n > 0) {
        text->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(*fd);
      }
    }
  }
  return true;
}

bool SendToChild(int fd, const std::string& bytes) {
  size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return fd >= 0;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int ExitCodeOfStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCodeOfStatus(status);
}
