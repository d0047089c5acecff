// The POSIX host's process: made safe at the start, a child program run and
// waited for with the ending signals passed on to it, and the end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/posix.h"

extern char** environ;

namespace zv::posix {
namespace {

const char* NameOfSignal(int signalNumber) {
  struct Named {
    int Number;
    const char* Name;
  };
  static const Named kNames[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
      {SIGXFSZ, "SIGXFSZ"},
  };
  for (const Named& named : kNames) {
    if (named.Number == signalNumber) return named.Name;
  }
  return nullptr;
}

}  // namespace

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               ChildEnding* ending) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The ending signals wait until the child is known, so none can end the
  // run and leave the child orphaned.
  sigset_t endingSignals, before;
  EndingSignals(&endingSignals);
  sigprocmask(SIG_BLOCK, &endingSignals, &before);
  // The child gets the default dispositions, SIGPIPE and SIGXFSZ included,
  // and the signal mask found.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s :
       {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGCONT, SIGWINCH, SIGXFSZ})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &before);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int started = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (started == 0) ForwardEndingSignalsTo(pid);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (started != 0) return started;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *ending = ChildEnding{};
  ending->Forwarded = StopForwarding();
  if (WIFEXITED(status)) ending->Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    ending->Signal = WTERMSIG(status);
    ending->SignalName = NameOfSignal(ending->Signal);
  }
  return 0;
}

void EndProcess(int status) { std::_Exit(status); }

}  // namespace zv::posix
