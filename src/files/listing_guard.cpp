#include "files/listing_guard.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/file_errors.h"
#include "files/file_table.h"
#include "files/listing_lock.h"
#include "files/paths.h"

namespace zv {
namespace {

// Files this run read before it opened its listing, and a file it will read
// that the listing path names, with what they are to it: the listing may be
// none of them.
struct ProtectedFile {
  FileIdentity Identity;
  std::string Description;
};
std::vector<ProtectedFile> g_protected;
// The file that the listing path names before it is opened (Inode 0: none),
// once PlanOutput has looked.
FileIdentity g_plannedOutput;
bool g_outputPlanned = false;

// The identity of the file a path names now, looked up as the opens do.
bool IdentityNow(std::string_view path, FileIdentity& identity) {
  FindOutput(path, identity);
  return identity.Inode != 0;
}

void Protect(const FileIdentity& identity, const char* role, std::string_view path) {
  for (const ProtectedFile& known : g_protected) {
    if (known.Identity == identity) return;
  }
  g_protected.push_back({identity, RoleAndPath(role, path)});
}

const ProtectedFile* ProtectedAs(const FileIdentity& identity) {
  for (const ProtectedFile& known : g_protected) {
    if (known.Identity == identity) return &known;
  }
  return nullptr;
}

}  // namespace

std::string FindOutput(std::string_view path, FileIdentity& identity) {
  const Env& env = TheEnv();
  std::string hostPath = HostPath(path);
  if (env.IdentityOfPath(hostPath.c_str(), &identity)) return hostPath;
  hostPath = MatchCase(path);
  if (!env.IdentityOfPath(hostPath.c_str(), &identity)) identity = {};
  return hostPath;
}

void NoteFileRead(const FileIdentity& identity, const char* role, std::string_view path) {
  // Once the listing is planned, only a file that is it needs remembering.
  if (!g_outputPlanned || identity == g_plannedOutput) Protect(identity, role, path);
}

const char* ClashOf(const FileIdentity& identity, std::string& reason) {
  if (identity.Inode == 0) return nullptr;
  if (const ProtectedFile* known = ProtectedAs(identity)) {
    reason = ReadByThisRunReason(known->Description);
    return reason.c_str();
  }
  if (HeldOpen(identity)) return kHeldOpenByThisRun.data();
  return nullptr;
}

std::string ListingProblem(std::string_view path) {
  if (path.empty()) return EmptyPathDiagnostic(kListingRole);
  FileIdentity identity;
  std::string hostPath = FindOutput(path, identity);
  std::string reason;
  if (const char* clash = ClashOf(identity, reason)) {
    return FileDiagnostic("write", kListingRole, path, hostPath, clash);
  }
  if (identity.Inode == 0 && !TheEnv().IsDirectory(ParentOf(hostPath).c_str())) {
    return FileDiagnostic("create", kListingRole, path, hostPath, SystemReason(ENOENT, path));
  }
  if (identity.Inode != 0) {
    if (std::string locked = LockHeldElsewhere(identity); !locked.empty()) {
      return FileDiagnostic("write", kListingRole, path, hostPath, locked);
    }
  }
  // Also once another run's archiver has moved the listing away.
  if (NameHolder holder = ListingNameHolder(hostPath); holder.Held && !holder.Stranger) {
    return FileDiagnostic("write", kListingRole, path, hostPath, kArchiveStepStillRuns);
  }
  // What the run's open would meet, found without opening anything.
  const Env& env = TheEnv();
  int err = 0;
  if (identity.Inode == 0) {
    err = env.WriteAccess(ParentOf(hostPath).c_str());
  } else {
    err = env.IsDirectory(hostPath.c_str()) ? EISDIR : env.WriteAccess(hostPath.c_str());
  }
  if (err == 0) return "";
  return FileDiagnostic(identity.Inode == 0 ? "create" : "open", kListingRole, path, hostPath,
                        std::strerror(err));
}

void ForgetFilesRead() {
  g_protected.clear();
  g_plannedOutput = {};
  g_outputPlanned = false;
  ReleaseWriteLocks();
}

bool FileIsThere(std::string_view path) {
  FileIdentity identity;
  return IdentityNow(path, identity);
}

bool PlanOutput(std::string_view path) {
  g_outputPlanned = true;
  if (path.empty() || !IdentityNow(path, g_plannedOutput)) g_plannedOutput = {};
  return g_plannedOutput.Inode != 0;
}

void ProtectFromWriting(std::string_view path, const char* role) {
  // A listing that does not exist yet can be no file of the board.
  if (g_plannedOutput.Inode == 0 || path.empty()) return;
  FileIdentity identity;
  if (IdentityNow(path, identity) && identity == g_plannedOutput) Protect(identity, role, path);
}

}  // namespace zv
