// What only Linux tells, read from /proc: who holds a lock, and where the
// running program is; and files with no name (O_TMPFILE).
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/posix.h"

namespace zv::posix {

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

}  // namespace zv::posix
