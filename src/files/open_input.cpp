#include "files/open_input.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "files/file_errors.h"
#include "files/listing_guard.h"
#include "files/paths.h"
#include "files/text_writer.h"

namespace zv {
namespace {

// hostPath is the host path tried last.
int OpenExisting(std::string_view path, const char* role, std::string& hostPath,
                 FileIdentity& identity) {
  if (path.empty()) {
    Raise(kBadFileName, EmptyPathDiagnostic(role));
  }
  const Env& env = TheEnv();
  AssignHostPath(path, hostPath);
  int fd = env.OpenForReading(hostPath.c_str(), &identity);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string matched = MatchCase(path);
    if (matched != hostPath) {
      hostPath = matched;
      fd = env.OpenForReading(hostPath.c_str(), &identity);
    }
  }
  if (fd >= 0) return fd;
  int err = errno;
  FileIdentity found;
  if (err == ENOENT && env.IdentityOfPath(hostPath.c_str(), &found)) {
    // Only regular files are read: a directory, FIFO or device counts as missing.
    Raise(kFileNotFound, FileDiagnostic("open", role, path, hostPath, kNotRegularFile));
  }
  if (err == ENOENT && !env.IsDirectory(ParentOf(hostPath).c_str())) {
    Raise(kPathNotFound, FileDiagnostic("open", role, path, hostPath, SystemReason(err, path)));
  }
  RaiseFromErrno(err, FileOperation::OpenForReading, role, path, hostPath);
}

}  // namespace

File& OpenForInput(std::string_view path, const char* role, FileMode mode, size_t bufferSize) {
  FreeSlot();  // a full table refuses before anything is opened
  // The room of a host path a slot gave back, so a board of many small lists
  // makes no new one for each.
  static std::string spare;
  Naming naming{role, path, std::move(spare)};
  FileIdentity identity;
  int fd = OpenExisting(path, role, naming.HostPath, identity);
  if (File* listing = OutputWithIdentity(identity)) {
    TheEnv().Close(fd);
    // A mistyped path never plants listing text as a file list.
    RemoveIfCreated(*listing);
    Raise(kFileAlreadyOpen,
          FileDiagnostic("open", naming.Role, naming.Path, naming.HostPath, kIsTheListing));
  }
  NoteFileRead(identity, naming.Role, naming.Path);
  File& file = Occupy(FreeSlot(), fd, mode, identity, bufferSize, naming);
  spare = std::move(naming.HostPath);
  return file;
}

}  // namespace zv
