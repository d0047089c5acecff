// The POSIX host's terminal: settings, window size, the cursor report and
// the key wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "host/cursor_report.h"
#include "host/posix.h"

namespace zv::posix {

int Tty() {
  static int tty = -2;  // -2: not opened yet
  if (tty == -2) {
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) tty = -1;
  }
  return tty >= 0 ? tty : STDOUT_FILENO;
}

namespace {

// One deadline for the whole answer to a cursor query, whatever comes
// meanwhile; an answer later than that is waited for once more at the end.
constexpr uint64_t kCursorReportMillis = 1000;
constexpr uint64_t kLateReportMillis = 3000;
// The rest of a key's sequence (an arrow, a function key) follows its ESC
// at once.
constexpr uint64_t kKeySequenceMillis = 30;

// The settings found when the run first owned the terminal, kept for every
// way out; never taken again, since a child may leave its own behind.
struct termios g_found;
bool g_haveFound = false;
volatile sig_atomic_t g_changed = 0;

// The cursor query whose answer is still to come.
CursorReportReader g_report;
bool g_reportOwed = false;

// One byte that comes before `deadline` (MonotonicMillis); signals do not
// move it.
bool ReadByteBefore(int fd, uint64_t deadline, char* c) {
  for (;;) {
    uint64_t now = MonotonicMillis();
    if (now >= deadline) return false;
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, c, 1);
    if (n == 1) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// True when the answer came before `deadline`.
bool ReadReportBefore(int fd, uint64_t deadline) {
  char c;
  while (ReadByteBefore(fd, deadline, &c)) {
    if (TakeReportByte(g_report, c)) return true;
  }
  return false;
}

// The keys read while waiting for the answer go back to the terminal's
// input, where the shell finds them after the run.
void GiveBackKeys(int fd) {
  for (char& c : g_report.Keys) ioctl(fd, TIOCSTI, &c);
  g_report.Keys.clear();
}

// A key's whole sequence once its ESC has come: CSI up to its final byte,
// SS3 and one byte; ESC and another byte is Alt with that key.
void TakeRestOfKey(int fd) {
  char c = 0;
  auto next = [&] { return ReadByteBefore(fd, MonotonicMillis() + kKeySequenceMillis, &c); };
  if (!next() || (c != '[' && c != 'O')) return;
  if (c == 'O') {
    next();
    return;
  }
  // The Linux console's F1 to F5 are ESC [ [ and a letter.
  if (next() && c == '[') {
    next();
    return;
  }
  for (int taken = 0; taken < 32 && (c < 0x40 || c > 0x7e); ++taken) {
    if (!next()) return;
  }
}

}  // namespace

void PutSettingsBack() {
  if (g_changed) {
    tcsetattr(Tty(), TCSANOW, &g_found);
    g_changed = 0;
  }
}

bool InForeground() {
  pid_t group = tcgetpgrp(Tty());
  return group != -1 && group == getpgrp();
}

bool WindowSize(int* rows, int* columns) {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

void SetTerminalMode(TerminalMode mode) {
  int fd = Tty();
  if (mode == TerminalMode::AsFound) {
    PutSettingsBack();
    return;
  }
  if (!InForeground()) return;
  if (!g_haveFound) {
    if (tcgetattr(fd, &g_found) != 0) return;
    g_haveFound = true;
  }
  g_changed = 1;
  struct termios t = g_found;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  if (mode == TerminalMode::Raw) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  tcsetattr(fd, TCSANOW, &t);
}

CursorAnswer AskCursorPosition(int* row, int* column) {
  int fd = Tty();
  // Keys that could not be given back would be lost: no question while
  // any wait.
  int waiting = 0;
  if (!TerminalInputCanBeGivenBack() && (ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0)) {
    return CursorAnswer::NotAsked;
  }
  if (write(fd, "\x1b[6n", 4) != 4) return CursorAnswer::NotAsked;
  g_report = CursorReportReader{};
  bool answered = ReadReportBefore(fd, MonotonicMillis() + kCursorReportMillis);
  GiveBackKeys(fd);
  if (!answered) {
    g_reportOwed = true;
    return CursorAnswer::Late;
  }
  return ReportedPosition(g_report, row, column) ? CursorAnswer::Position : CursorAnswer::Unusable;
}

void TakeLateCursorReport() {
  if (!g_reportOwed) return;
  g_reportOwed = false;
  int fd = Tty();
  // What came of the answer is dropped: it is known to be no key.
  ReadReportBefore(fd, MonotonicMillis() + kLateReportMillis);
  GiveBackKeys(fd);
}

bool WaitForKey(bool first) {
  int fd = Tty();
  if (first) {
    struct timespec pause = {0, 500L * 1000 * 1000};
    nanosleep(&pause, nullptr);
    tcflush(fd, TCIFLUSH);  // type-ahead does not count
  }
  char c;
  ssize_t n = read(fd, &c, 1);
  if (n < 0 && errno == EINTR) return false;
  if (n == 1 && c == '\x1b') TakeRestOfKey(fd);
  return true;
}

}  // namespace zv::posix
