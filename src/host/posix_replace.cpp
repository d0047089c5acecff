// A file made apart and renamed over another when it is complete, so that a
// reader finds the old file or the new one, never a part.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/posix.h"

namespace zv::posix {
namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ".<name>." in the directory of `path`: hidden from a web server's index.
std::string HiddenPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return DirectoryOf(path) + "/." + name + ".";
}

}  // namespace

int CreateTempFile(const char* besidePath, std::string* tempPath) {
  tempPath->clear();
  std::string beside = besidePath;
  // No name at all until it is complete: no ending, not even SIGKILL, can
  // leave it behind.
  int fd = CreateUnnamedFile(DirectoryOf(beside).c_str());
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  std::string name = HiddenPrefix(beside) + "XXXXXX";
  int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -1;
  // As readable as any new file (mkostemp makes it private).
  mode_t mask = umask(0);
  umask(mask);
  fchmod(named, 0666 & ~mask);
  *tempPath = name;
  return named;
}

int PublishFile(int fd, const char* tempPath, const char* hostPath) {
  if (*tempPath != '\0') return rename(tempPath, hostPath);
  std::string prefix = HiddenPrefix(hostPath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (LinkUnnamedFile(fd, name.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (rename(name.c_str(), hostPath) == 0) return 0;
    int err = errno;
    unlink(name.c_str());
    errno = err;
    return -1;
  }
  errno = EEXIST;
  return -1;
}

int RemoveTempFile(const char* hostPath) { return unlink(hostPath); }

}  // namespace zv::posix
