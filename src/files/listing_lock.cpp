#include "files/listing_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_errors.h"
#include "files/paths.h"

namespace zv {
namespace {

// Descriptors that keep the listing's lock after it is closed: the lock on
// the file, and the one on its name (-1 for none), which outlasts the
// file's removal by the archiver.
struct LockKeeper {
  FileIdentity Identity;
  int Fd;
  int NameFd;
};
std::vector<LockKeeper> g_lockKeepers;

// FNV-1a: the same value in every build, so that any two runs agree.
uint64_t NameHash(std::string_view text) {
  uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

void Close(const LockKeeper& keeper) {
  TheEnv().Close(keeper.Fd);
  if (keeper.NameFd >= 0) TheEnv().Close(keeper.NameFd);
}

bool LockedByThisRun(const FileIdentity& identity) {
  for (const LockKeeper& keeper : g_lockKeepers) {
    if (keeper.Identity == identity) return true;
  }
  return false;
}

// The name too: once an archiver has removed the listing, a new file at
// its path is refused while anything of that archive step runs. A name held
// by a stranger is not honoured (anyone could take it to keep every run
// out): the run goes on without it, the lock on the file still its guard.
// False with errno set when the run is to stop.
bool LockListingName(std::string_view hostPath, int* nameKeeper) {
  const Env& env = TheEnv();
  std::string name = ListingLockName(hostPath);
  // Twice: the holder may end between the refusal and the look.
  for (int tries = 0; tries < 2; ++tries) {
    if (env.LockName(name, nameKeeper) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    NameHolder holder = env.HolderOfName(name);
    if (holder.Held && holder.Stranger) return true;  // *nameKeeper is -1
    if (holder.Held) {
      errno = EWOULDBLOCK;
      return false;
    }
  }
  *nameKeeper = -1;
  return true;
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
  if (keeper < 0) return;
  int nameKeeper = -1;
  if (!LockListingName(hostPath, &nameKeeper)) {
    int err = errno;
    env.Close(keeper);
    env.Close(fd);
    if (err == EWOULDBLOCK) {
      Raise(kPermissionDenied,
            FileDiagnostic("write", kListingRole, path, hostPath, kArchiveStepStillRuns));
    }
    RaiseFromErrno(err, FileOperation::OpenForWriting, kListingRole, path, hostPath);
  }
  g_lockKeepers.push_back({identity, keeper, nameKeeper});
}

std::string ListingLockName(std::string_view hostPath) {
  FileIdentity directory;
  if (!TheEnv().IdentityOfPath(ParentOf(hostPath).c_str(), &directory)) return "";
  size_t slash = hostPath.rfind('/');
  std::string_view name = slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
  return "zorvane-listing:" + Hex(directory.Device) + ":" + Hex(directory.Inode) + ":" +
         Hex(NameHash(name));
}

NameHolder ListingNameHolder(std::string_view hostPath) {
  std::string name = ListingLockName(hostPath);
  return name.empty() ? NameHolder{} : TheEnv().HolderOfName(name);
}

std::string LockHeldElsewhere(const FileIdentity& identity) {
  long holder = TheEnv().LockHolder(identity);
  return holder > 0 ? LockedReason(holder) : "";
}

void LetGoOfLock(const FileIdentity& identity) {
  for (auto keeper = g_lockKeepers.begin(); keeper != g_lockKeepers.end(); ++keeper) {
    if (keeper->Identity == identity) {
      Close(*keeper);
      g_lockKeepers.erase(keeper);
      return;
    }
  }
}

std::vector<int> LockKeepers() {
  std::vector<int> fds;
  for (const LockKeeper& keeper : g_lockKeepers) {
    fds.push_back(keeper.Fd);
    if (keeper.NameFd >= 0) fds.push_back(keeper.NameFd);
  }
  return fds;
}

void ReleaseWriteLocks() {
  for (const LockKeeper& keeper : g_lockKeepers) Close(keeper);
  g_lockKeepers.clear();
}

}  // namespace zv
