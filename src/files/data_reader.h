// The area data file, read at byte positions; missing bytes arrive as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/file_table.h"

namespace zv {

File& OpenDataForReading(std::string_view path);
// Opens the data file, first creating it empty when it is missing and its
// directory exists.
File& OpenOrCreateDataForReading(std::string_view path);
// Returns how many of the bytes the file holds (the rest are the zeros).
size_t ReadAt(File& file, uint64_t offset, char* field, size_t width);

}  // namespace zv
