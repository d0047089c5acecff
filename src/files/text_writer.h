// Text output (the listing): opened only once it is checked to be no file
// this run reads and locked against other runs, then written in writes that
// end on the file's 64 KiB boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_table.h"

namespace zv {

// Writes to a file that end on a multiple of this cost the file system less:
// measured on ext4 (61 MB into a new file in writes of about 128 KiB), writes
// ending anywhere took about a third longer than writes ending on 64 KiB
// boundaries; 4 KiB and 128 KiB boundaries did as well within a few
// hundredths. Plain mode's standard output follows the same rule.
constexpr size_t kWriteBoundary = size_t{64} * 1024;
// Of `size` bytes written after the first `written`, how many lie past the
// last boundary: those wait for the next write.
constexpr size_t PastWriteBoundary(uint64_t written, size_t size) {
  return static_cast<size_t>((written + size) % kWriteBoundary);
}

// Created or emptied. Before anything is cut it is checked to be no file
// this run holds or reads (by identity), and it is locked, so that no other
// run writes it at once: "Permission denied" when one holds the lock. The
// lock stays until ReleaseWriteLocks, after the file is closed. The lock is
// on the file the path names once it is granted.
File& OpenTextForWriting(std::string_view path);
// An output that the run created is closed unwritten and removed again.
void RemoveIfCreated(File& output);
// Where the listing opened last is on the host (empty before one is), and
// whether that path still names it.
std::string ListingHostPath();
bool ListingStillThere();
void WriteText(File& file, std::string_view text);
void WriteLineEnd(File& file);
// The text and a line end.
void WriteLine(File& file, std::string_view text);
// Everything that waits (the file's close does this).
void FlushOutput(File& file);

}  // namespace zv
