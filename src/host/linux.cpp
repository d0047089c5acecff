// What only Linux tells, read from /proc: who holds a lock, where the
// running program is, and whether it may put bytes into the terminal's
// input; files with no name (O_TMPFILE); and the locks on names,
// abstract sockets.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/posix.h"

namespace zv::posix {
namespace {

// An abstract socket's address: a zero byte, then the name (cut to fit).
socklen_t AbstractAddress(const std::string& name, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  size_t size = std::min(name.size(), sizeof address->sun_path - 1);
  std::memcpy(address->sun_path + 1, name.data(), size);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
}

}  // namespace

// The name is an abstract socket bound by the holder: it goes when the last
// process that holds the socket ends, however it ends, and leaves no file.
// It listens (and never accepts) so that a run that finds the name taken can
// connect and learn who listens: anyone may bind any abstract name.
int LockName(const std::string& name, int* keeper) {
  *keeper = -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address;
  socklen_t size = AbstractAddress(name, &address);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    close(fd);
    errno = err == EADDRINUSE ? EWOULDBLOCK : err;
    return -1;
  }
  *keeper = fd;
  return 0;
}

// The listener's credentials, as it had them when it began to listen. Each
// look stays queued, never accepted, until the holder ends; a queue found
// full vouches for nobody. A socket bound without listening is none of a
// run's: as good as none.
NameHolder HolderOfName(const std::string& name) {
  NameHolder holder;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return holder;
  sockaddr_un address;
  socklen_t size = AbstractAddress(name, &address);
  ucred credentials{};
  socklen_t credentialsSize = sizeof credentials;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
    holder.Held = true;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsSize) == 0) {
      holder.Stranger = credentials.uid != geteuid() && credentials.uid != 0;
      holder.Pid = credentials.pid;
    } else {
      holder.Stranger = true;
    }
  } else if (errno == EAGAIN) {
    holder.Held = true;
    holder.Stranger = true;
  }
  close(fd);
  return holder;
}

// Linux lists every lock in /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234
// 08:01:5678 0 EOF", the device as major:minor in hex, then the inode.
long LockHolder(const FileIdentity& identity) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter, listed under the holder
    if (!(fields >> mode >> access >> pid >> where)) continue;
    unsigned majorNumber = 0, minorNumber = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &majorNumber, &minorNumber, &inode) != 3) continue;
    if (kind == "FLOCK" && pid > 0 && inode == identity.Inode &&
        makedev(majorNumber, minorNumber) == identity.Device)
      return pid;
  }
  return 0;
}

std::string ProgramDirectory() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) return "";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

int CreateUnnamedFile(const char* directory) {
  int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  // Older kernels and some file systems cannot: the caller names it instead.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
}

int LinkUnnamedFile(int fd, const char* name) {
  if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
  // Without the privilege for that, through the descriptor's entry in /proc.
  char entry[64];
  std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, entry, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

namespace {

constexpr unsigned kCapSysAdmin = 21;

// A small file of /proc, whole, or "" when it cannot be read. Plain reads:
// a stream's locale and number parsing would touch far more of the C++
// library than a run on a terminal otherwise does.
std::string SmallProcFile(const char* name) {
  std::string text;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// Linux 6.2 and later may refuse TIOCSTI to processes without
// CAP_SYS_ADMIN (dev.tty.legacy_tiocsti = 0); older ones always allow it.
bool TiocstiAllowed() {
  std::string legacy = SmallProcFile("/proc/sys/dev/tty/legacy_tiocsti");
  char* end = nullptr;
  long allowed = std::strtol(legacy.c_str(), &end, 10);
  if (end == legacy.c_str() || allowed != 0) return true;
  std::string status = SmallProcFile("/proc/self/status");
  constexpr std::string_view kField = "\nCapEff:";
  size_t at = status.find(kField);
  if (at == std::string::npos) return false;
  unsigned long long effective =
      std::strtoull(status.c_str() + at + kField.size(), nullptr, 16);
  return ((effective >> kCapSysAdmin) & 1) != 0;
}

}  // namespace

bool TerminalInputCanBeGivenBack() {
  static const bool allowed = TiocstiAllowed();
  return allowed;
}

}  // namespace zv::posix
