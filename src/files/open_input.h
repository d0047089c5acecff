// A file opened for reading: the spelling given tried before any other case,
// DOS's failures for what is missing, and never the listing being written.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/file_table.h"

namespace zv {

// Opens a regular file and takes a slot for it; raises "File not found",
// "Path not found" or "File already open" as DOS would.
File& OpenForInput(std::string_view path, const char* role, FileMode mode, size_t bufferSize);

}  // namespace zv
