// The POSIX host's signals: those that end the run leave the terminal usable
// first (or, while a child runs, are passed on to it); a stop, a continue and
// a resize are noted as terminal events.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/posix.h"

namespace zv::posix {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// While the child's group holds the terminal, SIGWINCH goes to that group:
// the window size is looked at this often instead.
constexpr long kSizeCheckMicros = 50000;

char g_restore[256];
volatile sig_atomic_t g_restoreSize = 0;
volatile sig_atomic_t g_events = 0;
volatile sig_atomic_t g_child = 0;  // the child's process group while it runs
volatile sig_atomic_t g_forwarded = 0;
volatile sig_atomic_t g_continued = 0;
sigset_t g_ignoredAtStart;
struct winsize g_sizeSeen;

// Async-signal-safe: the settings found, then the restoring bytes, which
// only a run in the foreground writes (the window is the shell's otherwise).
void LeaveTerminalUsable() {
  PutSettingsBack();
  if (g_restoreSize > 0 && InForeground()) {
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
    kill(-static_cast<pid_t>(g_child), signalNumber);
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
  if (g_child > 0) {
    // The child's group stops, and the run with it once the wait sees that.
    kill(-static_cast<pid_t>(g_child), SIGTSTP);
    errno = saved;
    return;
  }
  LeaveTerminalUsable();
  // The shell draws from here on: nothing more of ours until the console
  // has repainted.
  g_restoreSize = 0;
  signal(SIGTSTP, SIG_DFL);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  // Continued here.
  Install(SIGTSTP, OnStop);
  Note(kTerminalContinued);
  errno = saved;
}

void OnContinue(int) {
  g_continued = static_cast<sig_atomic_t>(g_continued + 1);
  Note(kTerminalContinued);
}
void OnResize(int) { Note(kTerminalResized); }

bool ReadSize(struct winsize* size) { return ioctl(STDOUT_FILENO, TIOCGWINSZ, size) == 0; }

void OnSizeCheck(int) {
  int saved = errno;
  struct winsize now;
  if (ReadSize(&now) && (now.ws_row != g_sizeSeen.ws_row || now.ws_col != g_sizeSeen.ws_col)) {
    g_sizeSeen = now;
    Note(kTerminalResized);
  }
  errno = saved;
}

void CheckSizeEvery(long micros) {
  struct itimerval every = {};
  every.it_interval.tv_usec = micros;
  every.it_value.tv_usec = micros;
  setitimer(ITIMER_REAL, &every, nullptr);
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A signal ignored at start (nohup's SIGHUP, a background job's SIGINT)
  // stays ignored.
  for (int s : kEndingSignals) {
    if (!IgnoredAtStart(s)) Install(s, OnEndingSignal);
  }
  if (!IgnoredAtStart(SIGTSTP)) Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
  Install(SIGALRM, OnSizeCheck);
  // Output and settings from the background never stop the run.
  signal(SIGTTOU, SIG_IGN);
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

void ForwardEndingSignalsTo(pid_t group) {
  InstallHandlers();
  g_forwarded = 0;
  g_child = group;
  if (ReadSize(&g_sizeSeen)) CheckSizeEvery(kSizeCheckMicros);
}

unsigned long TimesContinued() { return static_cast<unsigned long>(g_continued); }

void NoteSignalsIgnoredAtStart() {
  sigemptyset(&g_ignoredAtStart);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction found;
    if (sigaction(s, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
      sigaddset(&g_ignoredAtStart, s);
    }
  }
}

bool IgnoredAtStart(int signalNumber) { return sigismember(&g_ignoredAtStart, signalNumber) == 1; }

int StopForwarding() {
  CheckSizeEvery(0);
  g_child = 0;
  return g_forwarded;
}

unsigned TakeTerminalEvents() {
  if (g_events == 0) return 0;
  // Blocked while taken, so no event between the read and the reset is lost.
  sigset_t set, old;
  sigemptyset(&set);
  for (int s : {SIGTSTP, SIGCONT, SIGWINCH, SIGALRM}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old);
  auto events = static_cast<unsigned>(g_events);
  g_events = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return events;
}

void SetSignalRestore(const char* bytes, size_t size) {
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

}  // namespace zv::posix
