/*
 * Turns failures into RunError exceptions. A failed system call's errno goes through
 * ErrorFromErrno to a run-time error number, MakeRunError pairs a number with its fixed message
 * and an optional diagnostic, and Raise throws the result. WhatFailed then picks the words to show
 * for a caught error.
 */
#include "base/run_error.h"

#include <cerrno>
#include <utility>

namespace zv {

const char* ErrorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOutOfMemory:
      return "Out of memory";
    case kOutOfStringSpace:
      return "Out of string space";
    case kBadFileName:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kFileAlreadyOpen:
      return "File already open";
    case kDiskFull:
      return "Disk full";
    case kInputPastEnd:
      return "Input past end of file";
    case kTooManyFiles:
      return "Too many files";
    case kPermissionDenied:
      return "Permission denied";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
  }
  // A number outside the table still gets a text, so the result is never null and MakeRunError can
  // build a std::string from it.
  return "Unprintable error";
}

RunError MakeRunError(int number, std::string diagnostic) {
  return RunError{number, ErrorMessage(number), std::move(diagnostic)};
}

void Raise(int number, std::string diagnostic) {
  throw MakeRunError(number, std::move(diagnostic));
}

std::string WhatFailed(const RunError& error) {
  return error.Diagnostic.empty() ? error.Message : error.Diagnostic;
}

// The operation matters only for ENOENT; the other codes map the same way whatever was being done.
int ErrorFromErrno(int err, FileOperation operation) {
  switch (err) {
    case ENOENT:
      // Creating a file fails this way only when its directory is missing.
      if (operation == FileOperation::OpenForReading) return kFileNotFound;
      if (operation == FileOperation::OpenForWriting) return kPathNotFound;
      return kPathFileAccessError;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EBUSY:
    case ETXTBSY:
    // A non-blocking lock attempt on a file locked elsewhere also fails with EAGAIN.
    case EAGAIN:
      return kPermissionDenied;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kPathFileAccessError;
  }
}

}  // namespace zv
