// The run-time errors of file operations, raised with the diagnostic that
// says which file failed and why.
#pragma once

#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "base/run_error.h"
#include "files/file_table.h"

namespace zv {

// The system's reason for errno on `path`: a missing file on a drive that
// nothing maps names the variable to set.
std::string SystemReason(int err, std::string_view path);

// The error a failed system call means, with the diagnostic of its errno.
[[noreturn]] void RaiseFromErrno(int err, FileOperation operation, const char* role,
                                 std::string_view path, std::string_view hostPath);
[[noreturn]] void RaiseFromErrno(int err, FileOperation operation, const File& file);

}  // namespace zv
