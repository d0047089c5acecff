#include "runtime/terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace zv {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The controlling terminal, for settings and input; standard output when
// there is none.
int g_tty = -2;  // -2: not opened yet

int Tty() {
  if (g_tty == -2) {
    g_tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_tty < 0) g_tty = -1;
  }
  return g_tty >= 0 ? g_tty : STDOUT_FILENO;
}

// The settings found, kept while ours are applied, for every way out.
struct termios g_found;
volatile sig_atomic_t g_changed = 0;

char g_restore[256];
volatile sig_atomic_t g_restoreSize = 0;
volatile sig_atomic_t g_events = 0;
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_forwarded = 0;

// Async-signal-safe: the settings found, then the restoring bytes.
void LeaveTerminalUsable() {
  if (g_changed) {
    tcsetattr(Tty(), TCSANOW, &g_found);
    g_changed = 0;
  }
  if (g_restoreSize > 0) {
    ssize_t ignored = write(STDOUT_FILENO, g_restore, static_cast<size_t>(g_restoreSize));
    (void)ignored;
  }
}

void Unblock(int signalNumber) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnEndingSignal(int signalNumber) {
  if (g_child > 0) {
    int saved = errno;
    kill(static_cast<pid_t>(g_child), signalNumber);
    g_forwarded = signalNumber;
    errno = saved;
    return;
  }
  EndBySignal(signalNumber);
}

void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  // No SA_RESTART: a wait for a key returns, so the console can repaint.
  sigaction(signalNumber, &action, nullptr);
}

void Note(unsigned event) {
  g_events = static_cast<sig_atomic_t>(static_cast<unsigned>(g_events) | event);
}

void OnStop(int) {
  int saved = errno;
  LeaveTerminalUsable();
  signal(SIGTSTP, SIG_DFL);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  // Continued here.
  Install(SIGTSTP, OnStop);
  Note(kTerminalContinued);
  errno = saved;
}

void OnContinue(int) { Note(kTerminalContinued); }
void OnResize(int) { Note(kTerminalResized); }

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : kEndingSignals) Install(s, OnEndingSignal);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
  // Output and settings from the background never stop the run.
  signal(SIGTTOU, SIG_IGN);
}

bool ReadByteWithin(int fd, int millis, char* c) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, millis)) < 0 && errno == EINTR) {
  }
  return ready > 0 && read(fd, c, 1) == 1;
}

}  // namespace

void EndingSignals(sigset_t* set) {
  sigemptyset(set);
  for (int s : kEndingSignals) sigaddset(set, s);
}

void EndBySignal(int signalNumber) {
  LeaveTerminalUsable();
  signal(signalNumber, SIG_DFL);
  Unblock(signalNumber);
  raise(signalNumber);
  _exit(128 + signalNumber);  // only if the signal did not end the run
}

void ForwardEndingSignalsTo(pid_t child) {
  InstallHandlers();
  g_forwarded = 0;
  g_child = child;
}

int StopForwarding() {
  g_child = 0;
  return g_forwarded;
}

bool PosixInForeground() {
  pid_t group = tcgetpgrp(Tty());
  return group != -1 && group == getpgrp();
}

bool PosixWindowSize(int* rows, int* columns) {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

void PosixSetTerminalMode(TerminalMode mode) {
  int fd = Tty();
  if (mode == TerminalMode::AsFound) {
    if (g_changed) tcsetattr(fd, TCSANOW, &g_found);
    g_changed = 0;
    return;
  }
  if (!PosixInForeground()) return;
  if (!g_changed) {
    if (tcgetattr(fd, &g_found) != 0) return;
    g_changed = 1;
  }
  struct termios t = g_found;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  if (mode == TerminalMode::Raw) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  tcsetattr(fd, TCSANOW, &t);
}

unsigned PosixTakeTerminalEvents() {
  if (g_events == 0) return 0;
  // Blocked while taken, so no event between the read and the reset is lost.
  sigset_t set, old;
  sigemptyset(&set);
  for (int s : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old);
  auto events = static_cast<unsigned>(g_events);
  g_events = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return events;
}

bool PosixAskCursorPosition(int* row, int* column) {
  int fd = Tty();
  if (write(fd, "\x1b[6n", 4) != 4) return false;
  // The answer is ESC [ row ; column R. Keys typed before it come first
  // and are dropped; an "R" among them does not end the answer.
  std::string reply;
  char c;
  while (reply.size() < 4096 && ReadByteWithin(fd, 1000, &c)) {
    reply += c;
    if (c != 'R') continue;
    size_t start = reply.rfind("\x1b[");
    if (start != std::string::npos &&
        std::sscanf(reply.c_str() + start, "\x1b[%d;%dR", row, column) == 2) {
      return true;
    }
  }
  return false;
}

bool PosixWaitForKey(bool first) {
  int fd = Tty();
  if (first) {
    struct timespec pause = {0, 500L * 1000 * 1000};
    nanosleep(&pause, nullptr);
    tcflush(fd, TCIFLUSH);  // type-ahead does not count
  }
  char c;
  if (read(fd, &c, 1) < 0 && errno == EINTR) return false;
  return true;
}

void PosixSetSignalRestore(const char* bytes, size_t size) {
  InstallHandlers();
  size = std::min(size, sizeof g_restore);
  // Never let a handler see a half-copied sequence: the fences keep the
  // copy between the two stores of the size.
  g_restoreSize = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(g_restore, bytes, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restoreSize = static_cast<sig_atomic_t>(size);
}

}  // namespace zv
