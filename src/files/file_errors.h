// The run-time errors of file operations, raised with the diagnostic that
// says which file failed and why.
#pragma once

#include <string>
#include <string_view>

#include "base/run_error.h"
#include "files/file_table.h"

namespace zv {

// What a file is to the run, as a diagnostic names it.
constexpr const char* kListingRole = "the listing";
constexpr const char* kAreaDataRole = "the area data file";
constexpr const char* kFileListRole = "the file list";

// "cannot <verb> <role> "<path>" (<host path>): <reason>"
std::string FileDiagnostic(std::string_view verb, const char* role, std::string_view path,
                           std::string_view hostPath, std::string_view reason);

// The error a failed system call means, with the diagnostic of its errno.
[[noreturn]] void RaiseFromErrno(int err, FileOperation operation, const char* role,
                                 std::string_view path, std::string_view hostPath);
[[noreturn]] void RaiseFromErrno(int err, FileOperation operation, const File& file);

}  // namespace zv
