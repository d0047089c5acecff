// The POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/env.h"
#include "runtime/terminal_posix.h"

extern char** environ;

namespace zv {
namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int OpenRegularForReading(const char* path, FileIdentity* identity) {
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

int OpenWriting(const char* path) {
  // A FIFO that nobody reads fails at once (ENXIO) instead of hanging the run.
  int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateEmpty(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  return close(fd);
}

long ReadSome(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long ReadSomeAt(int fd, void* buffer, size_t size, uint64_t offset) {
  for (;;) {
    ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

long WriteSome(int fd, const void* buffer, size_t size) {
  for (;;) {
    ssize_t n = write(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long WritePairSome(int fd, const void* first, size_t firstSize, const void* second,
                   size_t secondSize) {
  struct iovec pieces[2] = {{const_cast<void*>(first), firstSize},
                            {const_cast<void*>(second), secondSize}};
  for (;;) {
    ssize_t n = writev(fd, pieces, 2);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int CloseFd(int fd) { return close(fd); }

int TruncateRegular(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return 0;
  return ftruncate(fd, 0);
}

bool IdentityFd(int fd, FileIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

bool IdentityPath(const char* path, FileIdentity* identity) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

int LockRegular(int fd, int* keeper) {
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

// Linux lists every lock in /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234
// 08:01:5678 0 EOF", the device as major:minor in hex, then the inode.
long HolderOfLock(const FileIdentity& identity) {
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

bool IsDir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int AccessForWriting(const char* path) {
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool ListDir(const char* path, std::vector<std::string>* names) {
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

const char* GetEnv(const char* name) { return std::getenv(name); }

void SetEnv(const char* name, const char* value) { setenv(name, value, 1); }

bool IsExecutable(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

std::string OwnDirectory() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) return "";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string WorkingDirectory() {
  std::string dir(4096, '\0');
  while (!getcwd(dir.data(), dir.size())) {
    if (errno != ERANGE) return {};
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

ClockReading ReadLocalClock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 10000000)};
}

uint64_t Monotonic() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec / 1000000);
}

bool StdoutTty() { return isatty(STDOUT_FILENO) == 1; }
bool StdinTty() { return isatty(STDIN_FILENO) == 1; }

// The C locale's ASCII counts as UTF-8: today's terminals are.
bool CountsAsUtf8(const char* codeset) {
  if (!codeset) return true;
  for (const char* name : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"}) {
    if (std::strcmp(codeset, name) == 0) return true;
  }
  return false;
}

// The user's locale is only looked at, not made the program's, and let go at
// once, so its tables do not stay mapped through the run (128 KiB resident).
bool Utf8Locale() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (!user) return true;  // not installed: the C locale stays
  bool utf8 = CountsAsUtf8(nl_langinfo_l(CODESET, user));
  freelocale(user);
  return utf8;
}

void WriteWhatGoes(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe or a full disk is not the run's concern
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteToConsole(const char* bytes, size_t size) { WriteWhatGoes(STDOUT_FILENO, bytes, size); }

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

size_t WriteToConsoleNow(const char* bytes, size_t size) {
  int fd = NonBlockingConsole();
  if (fd < 0) {
    // Without one: a write only when the terminal has room, which may still
    // wait for part of it.
    struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1) return 0;
    WriteToConsole(bytes, size);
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

const char* NameOfSignal(int signalNumber) {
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

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               ChildEnding* ending) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The ending signals wait until the child is known, so none can end the
  // run and leave the child orphaned.
  sigset_t endingSignals, before;
  EndingSignals(&endingSignals);
  sigprocmask(SIG_BLOCK, &endingSignals, &before);
  // The child gets the default dispositions, SIGPIPE and SIGXFSZ included,
  // and the signal mask found.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s :
       {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGCONT, SIGWINCH, SIGXFSZ})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &before);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int started = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (started == 0) ForwardEndingSignalsTo(pid);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (started != 0) return started;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal passed on to the child ends the run once the child has ended.
  if (int forwarded = StopForwarding()) EndBySignal(forwarded);
  *ending = ChildEnding{};
  if (WIFEXITED(status)) ending->Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    ending->Signal = WTERMSIG(status);
    ending->SignalName = NameOfSignal(ending->Signal);
  }
  return 0;
}

void PrepareThisProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

void WriteToStandardError(const char* bytes, size_t size) {
  WriteWhatGoes(STDERR_FILENO, bytes, size);
}

void EndWith(int status) { std::_Exit(status); }

const Env kPosixEnv = {
    .OpenForReading = OpenRegularForReading,
    .OpenForWriting = OpenWriting,
    .CreateEmptyFile = CreateEmpty,
    .Read = ReadSome,
    .ReadAt = ReadSomeAt,
    .Write = WriteSome,
    .WritePair = WritePairSome,
    .Close = CloseFd,
    .TruncateIfRegular = TruncateRegular,
    .IdentityOfFile = IdentityFd,
    .IdentityOfPath = IdentityPath,
    .IsDirectory = IsDir,
    .WriteAccess = AccessForWriting,
    .LockIfRegular = LockRegular,
    .LockHolder = HolderOfLock,
    .ListDirectory = ListDir,
    .GetEnvironment = GetEnv,
    .SetEnvironment = SetEnv,
    .IsExecutableFile = IsExecutable,
    .ProgramDirectory = OwnDirectory,
    .CurrentDirectory = WorkingDirectory,
    .ReadClock = ReadLocalClock,
    .MonotonicMillis = Monotonic,
    .StdoutIsTerminal = StdoutTty,
    .StdinIsTerminal = StdinTty,
    .LocaleIsUtf8 = Utf8Locale,
    .WriteConsole = WriteToConsole,
    .WriteConsoleNow = WriteToConsoleNow,
    .InForeground = PosixInForeground,
    .WindowSize = PosixWindowSize,
    .SetTerminalMode = PosixSetTerminalMode,
    .TakeTerminalEvents = PosixTakeTerminalEvents,
    .AskCursorPosition = PosixAskCursorPosition,
    .WaitForKey = PosixWaitForKey,
    .SetSignalRestore = PosixSetSignalRestore,
    .PrepareProcess = PrepareThisProcess,
    .RunAndWait = RunProgram,
    .WriteDiagnostic = WriteToStandardError,
    .EndProcess = EndWith,
};

const Env* g_env = &kPosixEnv;

}  // namespace

const Env& PosixEnv() { return kPosixEnv; }
const Env& TheEnv() { return *g_env; }
void InstallEnv(const Env& env) {
  static Env installed;
  installed = env;
  g_env = &installed;
}

}  // namespace zv
