// Text output (the listing): opened only once it is checked to be no file
// this run reads and locked against other runs, then written in whole pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_table.h"

namespace zv {

// Writes to a file that end on a multiple of this cost the file system less:
// measured on ext4, writes that end inside a page cost about a third more.
// Plain mode's standard output follows the same rule.
constexpr size_t kFilePageSize = 4096;
// Of `size` bytes written after the first `written`, how many lie past the
// last page boundary: those wait for the next write.
constexpr size_t PastPageBoundary(uint64_t written, size_t size) {
  return static_cast<size_t>((written + size) % kFilePageSize);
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
