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
#include <cstdio>
#include <string>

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

// The settings found, kept while ours are applied, for every way out.
struct termios g_found;
volatile sig_atomic_t g_changed = 0;

bool ReadByteWithin(int fd, int millis, char* c) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, millis)) < 0 && errno == EINTR) {
  }
  return ready > 0 && read(fd, c, 1) == 1;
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
    if (g_changed) tcsetattr(fd, TCSANOW, &g_found);
    g_changed = 0;
    return;
  }
  if (!InForeground()) return;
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

bool AskCursorPosition(int* row, int* column) {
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

bool WaitForKey(bool first) {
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

}  // namespace zv::posix
