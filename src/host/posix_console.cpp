// The POSIX host's console: what standard input and output are, the locale's
// character set, and the writes to standard output and standard error.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix.h"

namespace zv::posix {
namespace {

// The C locale's ASCII counts as UTF-8: today's terminals are.
bool CountsAsUtf8(const char* codeset) {
  if (!codeset) return true;
  for (const char* name : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"}) {
    if (std::strcmp(codeset, name) == 0) return true;
  }
  return false;
}

// Set once a write to standard output met a pipe that nobody reads.
bool g_outputUnread = false;

void WriteWhatGoes(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && fd == STDOUT_FILENO) g_outputUnread = true;
    if (n <= 0) return;  // a closed pipe or a full disk is not the run's concern
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// A description of the terminal of our own, opened without blocking, so
// that the flag never reaches the description the shell shares with us.
int NonBlockingConsole() {
  static int fd = -2;  // -2: not opened yet
  if (fd == -2) {
    char name[256];
    bool named = ttyname_r(STDOUT_FILENO, name, sizeof name) == 0;
    fd = named ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  }
  return fd;
}

}  // namespace

bool OutputUnread() {
  if (g_outputUnread) return true;
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  // A pipe whose reader has gone polls as an error.
  struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// The user's locale is only looked at, not made the program's, and let go at
// once, so its tables do not stay mapped through the run (128 KiB resident).
bool LocaleIsUtf8() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (!user) return true;  // not installed: the C locale stays
  bool utf8 = CountsAsUtf8(nl_langinfo_l(CODESET, user));
  freelocale(user);
  return utf8;
}

void WriteConsole(const char* bytes, size_t size) { WriteWhatGoes(STDOUT_FILENO, bytes, size); }

size_t WriteConsoleNow(const char* bytes, size_t size) {
  int fd = NonBlockingConsole();
  if (fd < 0) {
    // Without one: a write only when the terminal has room, which may still
    // wait for part of it.
    struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1) return 0;
    WriteConsole(bytes, size);
    return size;
  }
  size_t taken = 0;
  while (taken < size) {
    ssize_t n = write(fd, bytes + taken, size - taken);
    if (n > 0) {
      taken += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return size;  // a terminal gone is not the run's concern: nothing waits
    }
  }
  return taken;
}

void WriteDiagnostic(const char* bytes, size_t size) { WriteWhatGoes(STDERR_FILENO, bytes, size); }

}  // namespace zv::posix
