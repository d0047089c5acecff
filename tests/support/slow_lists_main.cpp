// The program with a test double for a slow file system: each read of the
// file list named by ZORVANE_TEST_SLOW_LIST (its last path component) first
// waits a moment, as a list on a slow network share would; everything else
// is the real host. The terminal tests hold runs mid-list with it.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "host/env.h"

namespace {

constexpr long kReadPauseNanos = 2'000'000;

zv::Env g_host;
int g_slowFd = -1;

int OpenNotingTheSlowList(const char* hostPath, zv::FileIdentity* identity) {
  int fd = g_host.OpenForReading(hostPath, identity);
  const char* slow = std::getenv("ZORVANE_TEST_SLOW_LIST");
  const char* slash = std::strrchr(hostPath, '/');
  if (fd >= 0 && slow && std::strcmp(slash ? slash + 1 : hostPath, slow) == 0) g_slowFd = fd;
  return fd;
}

long ReadSlowly(int fd, void* buffer, size_t size) {
  if (fd == g_slowFd) {
    struct timespec pause = {0, kReadPauseNanos};
    nanosleep(&pause, nullptr);  // a signal may cut it short
  }
  return g_host.Read(fd, buffer, size);
}

int CloseNotingTheSlowList(int fd) {
  if (fd == g_slowFd) g_slowFd = -1;
  return g_host.Close(fd);
}

// Installed before main runs, so the program itself stays unchanged.
const bool kInstalled = [] {
  g_host = zv::PosixEnv();
  zv::Env env = g_host;
  env.OpenForReading = OpenNotingTheSlowList;
  env.Read = ReadSlowly;
  env.Close = CloseNotingTheSlowList;
  zv::InstallEnv(env);
  return true;
}();

}  // namespace
