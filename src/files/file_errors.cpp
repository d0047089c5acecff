/*
 * Turns a failed call's errno into a raised run-time error, its number drawn from errno and
 * operation, its diagnostic from the verb, the file's names and the system's reason.
 */
#include "files/file_errors.h"

#include <cerrno>
#include <cstring>

#include "files/paths.h"

namespace zv {
namespace {

std::string_view VerbOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::OpenForReading:
    case FileOperation::OpenForWriting:
      return "open";
    case FileOperation::Read:
      return "read";
    case FileOperation::Write:
      return "write";
    case FileOperation::Close:
      return "close";
  }
  return "use";
}

}  // namespace

std::string SystemReason(int err, std::string_view path) {
  // ENOTDIR means a parent in the path is no directory, so the file is missing too; other errors
  // skip the drive lookup.
  bool missing = err == ENOENT || err == ENOTDIR;
  return ReasonOnDrive(std::strerror(err), missing ? UnmappedDrive(path) : char{0});
}

void RaiseFromErrno(int err, FileOperation operation, const char* role, std::string_view path,
                    std::string_view hostPath) {
  Raise(ErrorFromErrno(err, operation),
        FileDiagnostic(VerbOf(operation), role, path, hostPath, SystemReason(err, path)));
}

// The slot is only read, not closed, so it stays occupied when the error leaves.
void RaiseFromErrno(int err, FileOperation operation, const File& file) {
  RaiseFromErrno(err, operation, file.Role, file.Path, file.HostPath);
}

}  // namespace zv
