// Run-time errors: every failing operation raises one; the armed exit takes it.
#pragma once

#include <string>
#include <string_view>

namespace zv {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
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
  // What failed, in words for the line on standard error: "cannot write the
  // listing ALLFILES.TXT: No space left on device". Empty when unknown.
  std::string Diagnostic;
};

const char* ErrorMessage(int number);

RunError MakeRunError(int number, std::string diagnostic = {});
[[noreturn]] void Raise(int number, std::string diagnostic = {});

// What failed, in words: the diagnostic, or the message when it has none.
std::string WhatFailed(const RunError& error);

// What a failed system call means for the program, by errno.
enum class FileOperation { OpenForReading, OpenForWriting, Read, Write, Close };
int ErrorFromErrno(int err, FileOperation operation);

}  // namespace zv
