#include "files/file_errors.h"

#include <cstring>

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

std::string FileDiagnostic(std::string_view verb, const char* role, std::string_view path,
                           std::string_view hostPath, std::string_view reason) {
  std::string what = "cannot ";
  what += verb;
  what += ' ';
  what += role;
  return PathDiagnostic(what, path, hostPath, reason);
}

void RaiseFromErrno(int err, FileOperation operation, const char* role, std::string_view path,
                    std::string_view hostPath) {
  Raise(ErrorFromErrno(err, operation),
        FileDiagnostic(VerbOf(operation), role, path, hostPath, std::strerror(err)));
}

void RaiseFromErrno(int err, FileOperation operation, const File& file) {
  RaiseFromErrno(err, operation, file.Role, file.Path, file.HostPath);
}

}  // namespace zv
