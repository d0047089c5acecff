// The POSIX host's files: opens, reads and writes retried on EINTR,
// identities, directories, access checks and the listing's lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/posix.h"

namespace zv::posix {
namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size)};
}

}  // namespace

int OpenForReading(const char* path, FileIdentity* identity) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below
  // anyway, and on a regular file the flag changes nothing, so it can stay.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  *identity = IdentityOf(st);
  return fd;
}

int OpenForWriting(const char* path) {
  // A FIFO that nobody reads fails at once (ENXIO) instead of hanging the run.
  int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateEmptyFile(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  return close(fd);
}

long Read(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  for (;;) {
    ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

long Write(int fd, const void* buffer, size_t size) {
  for (;;) {
    ssize_t n = write(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long WritePair(int fd, const void* first, size_t firstSize, const void* second, size_t secondSize) {
  struct iovec pieces[2] = {{const_cast<void*>(first), firstSize},
                            {const_cast<void*>(second), secondSize}};
  for (;;) {
    ssize_t n = writev(fd, pieces, 2);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int Close(int fd) { return close(fd); }

int TruncateIfRegular(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return 0;
  return ftruncate(fd, 0);
}

bool IdentityOfFile(int fd, FileIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

bool IdentityOfPath(const char* path, FileIdentity* identity) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

bool IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int WriteAccess(const char* path) {
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool IsExecutableFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

int LockIfRegular(int fd, int* keeper) {
  *keeper = -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return 0;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks (some network shares) runs unlocked, as
    // before locks were taken.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    if (errno != EINTR) return -1;
  }
  // The lock belongs to the open file, so a duplicate keeps it; close-on-exec
  // so that no archiver inherits it.
  *keeper = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return *keeper < 0 ? -1 : 0;
}

int RemoveFile(const char* path, const FileIdentity& identity) {
  // A link removed would leave the file it names; the file itself goes.
  char* real = realpath(path, nullptr);
  if (!real) return -1;
  FileIdentity found;
  int removed = -1;
  if (IdentityOfPath(real, &found)) {
    removed = found == identity ? unlink(real) : 0;
  }
  std::free(real);
  return removed;
}

bool ListDirectory(const char* path, std::vector<std::string>* names) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  names->clear();
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names->push_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

}  // namespace zv::posix
