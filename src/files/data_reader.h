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
// The `width` bytes at `offset`: where the file holds them all, in place in
// the file's window (good until the file's next read); else copied into
// `room` (of `width` bytes) with zeros for those it does not hold. `got`: how
// many of the bytes the file holds.
const char* BytesAt(File& file, uint64_t offset, size_t width, char* room, size_t& got);

}  // namespace zv
