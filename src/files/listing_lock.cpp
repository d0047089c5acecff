#include "files/listing_lock.h"

#include <cerrno>
#include <string>
#include <vector>

#include "files/file_errors.h"

namespace zv {
namespace {

// Descriptors that keep the listing's lock after it is closed.
struct LockKeeper {
  FileIdentity Identity;
  int Fd;
};
std::vector<LockKeeper> g_lockKeepers;

bool LockedByThisRun(const FileIdentity& identity) {
  for (const LockKeeper& keeper : g_lockKeepers) {
    if (keeper.Identity == identity) return true;
  }
  return false;
}

}  // namespace

void LockListing(int fd, const FileIdentity& identity, std::string_view path,
                 std::string_view hostPath) {
  const Env& env = TheEnv();
  int keeper = -1;
  if (!LockedByThisRun(identity) && env.LockIfRegular(fd, &keeper) != 0) {
    int err = errno;
    env.Close(fd);
    if (err == EWOULDBLOCK) {
      Raise(kPermissionDenied, FileDiagnostic("write", kListingRole, path, hostPath,
                                              LockedReason(TheEnv().LockHolder(identity))));
    }
    RaiseFromErrno(err, FileOperation::OpenForWriting, kListingRole, path, hostPath);
  }
  if (keeper >= 0) g_lockKeepers.push_back({identity, keeper});
}

std::string LockHeldElsewhere(const FileIdentity& identity) {
  long holder = TheEnv().LockHolder(identity);
  return holder > 0 ? LockedReason(holder) : "";
}

void LetGoOfLock(const FileIdentity& identity) {
  for (auto keeper = g_lockKeepers.begin(); keeper != g_lockKeepers.end(); ++keeper) {
    if (keeper->Identity == identity) {
      TheEnv().Close(keeper->Fd);
      g_lockKeepers.erase(keeper);
      return;
    }
  }
}

std::vector<int> LockKeepers() {
  std::vector<int> fds;
  for (const LockKeeper& keeper : g_lockKeepers) fds.push_back(keeper.Fd);
  return fds;
}

void ReleaseWriteLocks() {
  for (const LockKeeper& keeper : g_lockKeepers) TheEnv().Close(keeper.Fd);
  g_lockKeepers.clear();
}

}  // namespace zv
