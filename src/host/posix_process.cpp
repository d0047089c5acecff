// The POSIX host's process: made safe at the start, a child program run in a
// process group of its own and waited for (signals passed on to its group,
// the terminal handed over, its stops shared with the run), and the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/posix.h"

extern char** environ;

namespace zv::posix {
namespace {

}  // namespace

const char* SignalName(int signalNumber) {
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

namespace {

// Everything the child needs between fork and exec, made before the fork:
// after it, the child makes only async-signal-safe calls.
struct Launch {
  const char* Program;
  char** Argv;
  const ChildSetup* Setup;
  int Terminal;   // the terminal to take, -1 for none
  sigset_t Mask;  // the signal mask found
  int ReportFd;   // where the child says why it could not run the program
};

[[noreturn]] void BecomeChild(const Launch& launch) {
  setpgid(0, 0);
  // SIGTTOU is held back here, so a group not yet in the foreground may
  // take the terminal.
  if (launch.Terminal >= 0) tcsetpgrp(launch.Terminal, getpid());
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    action.sa_handler = IgnoredAtStart(s) ? SIG_IGN : SIG_DFL;
    sigaction(s, &action, nullptr);
  }
  if (launch.Setup->OutputToNull) {
    int null = open("/dev/null", O_WRONLY);
    if (null > STDOUT_FILENO) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  for (int fd : launch.Setup->Inherited) fcntl(fd, F_SETFD, 0);
  sigprocmask(SIG_SETMASK, &launch.Mask, nullptr);
  execve(launch.Program, launch.Argv, environ);
  int err = errno;
  ssize_t ignored = write(launch.ReportFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Signals held back while the child is made, so that none finds it half
// made or ends the run with the child unknown.
void HeldSignals(sigset_t* set) {
  EndingSignals(set);
  for (int s : {SIGTSTP, SIGTTOU, SIGTTIN, SIGCONT, SIGWINCH}) sigaddset(set, s);
}

// The terminal's foreground given to `group`, SIGTTOU held back so that a
// group in the background may do it.
void GiveTerminal(int terminal, pid_t group) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(terminal, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The terminal whose foreground group the run's group is, or -1: a run in
// the background never takes the foreground.
int TerminalHeld() {
  int terminal = Tty();
  pid_t foreground = tcgetpgrp(terminal);
  return foreground != -1 && foreground == getpgrp() ? terminal : -1;
}

// The terminal back to the run when the child's group holds it; whether it did.
bool TakeTerminalBack(pid_t group) {
  int terminal = Tty();
  if (tcgetpgrp(terminal) != group) return false;
  GiveTerminal(terminal, getpgrp());
  return true;
}

// The child stopped (Ctrl-Z, or it wanted the terminal from the
// background): the run stops as a job, by the same signal; once the run is
// continued, so is the child, in the foreground when the run is there.
void StopWithChild(pid_t group, int stopSignal) {
  TakeTerminalBack(group);
  unsigned long continued = TimesContinued();
  struct sigaction stop = {}, before;
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(stopSignal, &stop, &before);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, stopSignal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(stopSignal);
  sigaction(stopSignal, &before, nullptr);
  if (TimesContinued() == continued) {
    // Not stopped (an orphaned group ignores stop signals): the child goes
    // on after a pause, so that one that stops again costs no busy loop.
    struct timespec pause = {0, 100L * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  int terminal = TerminalHeld();
  if (terminal >= 0) GiveTerminal(terminal, group);
  kill(-group, SIGCONT);
}

// Starts the child: its pid, or -1 with the errno that kept it from running.
pid_t Start(Launch launch, int* failure) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *failure = errno;
    return -1;
  }
  launch.ReportFd = report[1];
  pid_t pid = fork();
  if (pid == 0) BecomeChild(launch);
  *failure = pid < 0 ? errno : 0;
  close(report[1]);
  if (pid > 0) {
    // Here too, so that the group is made whichever of the two runs first.
    setpgid(pid, pid);
    if (launch.Terminal >= 0) GiveTerminal(launch.Terminal, pid);
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof err)) {
      *failure = err;
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      TakeTerminalBack(pid);
      pid = -1;
    }
  }
  close(report[0]);
  return pid;
}

}  // namespace

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
  NoteSignalsIgnoredAtStart();
  // A launcher may leave it ignored, and then no wait status is real.
  ::signal(SIGCHLD, SIG_DFL);
  ::signal(SIGXFSZ, SIG_IGN);
}

int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const ChildSetup& setup, ChildEnding* ending) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  sigset_t held;
  HeldSignals(&held);
  Launch launch{program.c_str(), argv.data(), &setup, TerminalHeld(), {}, -1};
  sigprocmask(SIG_BLOCK, &held, &launch.Mask);
  int failure = 0;
  pid_t pid = Start(launch, &failure);
  if (pid > 0) ForwardEndingSignalsTo(pid);
  sigprocmask(SIG_SETMASK, &launch.Mask, nullptr);
  if (pid < 0) return failure;

  *ending = ChildEnding{};
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ending->WaitError = errno;  // never a status made up
      break;
    }
    if (!WIFSTOPPED(status)) break;
    StopWithChild(pid, WSTOPSIG(status));
  }
  ending->HeldTerminal = TakeTerminalBack(pid);
  ending->Forwarded = StopForwarding();
  if (ending->WaitError != 0) return 0;
  if (WIFEXITED(status)) ending->Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    ending->Signal = WTERMSIG(status);
    ending->SignalName = SignalName(ending->Signal);
  }
  return 0;
}

void EndProcess(int status) { std::_Exit(status); }

}  // namespace zv::posix
