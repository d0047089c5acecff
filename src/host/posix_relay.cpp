// The POSIX host's relayed child: a program whose standard output passes
// through the run, kept and passed on, so that it never meets a closed pipe.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix.h"

extern char** environ;

namespace zv::posix {
namespace {

// Everything the child writes until it closes its output: kept, and passed
// on to standard output as long as that takes it.
void Relay(int from, std::string* output) {
  bool passOn = true;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    output->append(buffer, static_cast<size_t>(n));
    for (ssize_t done = 0; passOn && done < n;) {
      ssize_t written = write(STDOUT_FILENO, buffer + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) passOn = false;  // nobody reads it: the child goes on all the same
      done += written;
    }
  }
}

}  // namespace

int RunRelayingOutput(const std::string& program, const std::vector<std::string>& arguments,
                      std::string* output, ChildEnding* ending) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // SIGPIPE at its default for the child, unless it was ignored at start.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (!IgnoredAtStart(SIGPIPE)) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int started = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out[1]);
  if (started == 0) Relay(out[0], output);
  close(out[0]);
  if (started != 0) return started;
  int status = 0;
  *ending = ChildEnding{};
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    ending->WaitError = errno;
    return 0;
  }
  if (WIFEXITED(status)) ending->Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    ending->Signal = WTERMSIG(status);
    ending->SignalName = SignalName(ending->Signal);
  }
  return 0;
}

}  // namespace zv::posix
