// Run-time errors: every failing operation raises one; the armed exit takes it.
#pragma once

#include <string>

namespace zv {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kBadFileName = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct RunError {
  int Number;
  std::string Message;
};

const char* ErrorMessage(int number);

[[noreturn]] void Raise(int number);

// What a failed system call means for the program, by errno.
enum class FileOperation { OpenForReading, OpenForWriting, Read, Write, Close };
int ErrorFromErrno(int err, FileOperation operation);

}  // namespace zv
