// Plain mode's output: the bytes of each printed text in order, every CR or
// LF in it and every line end written as CR LF, in one append buffer that
// goes out, in whole pages, once it holds enough, and all of it whenever the
// console is flushed.
#pragma once

#include <cstddef>
#include <string_view>

namespace zv {

void ResetPlainOutput();
// The item's bytes; `lineEnd` adds a CR LF.
void AppendPlainItem(std::string_view text, bool lineEnd);
// A text with no CR or LF in it, and a CR LF.
void AppendPlainLine(std::string_view text);
// Raw bytes, unchanged (the bell).
void AppendPlainBytes(const char* bytes, size_t n);
// `rows` copies of the line's first `rowSize` bytes (rows at most 10), the
// digit at `digitAt` one higher in each copy than in the one before, the
// line's own digit in the first.
constexpr size_t kPlainRowRoom = 64;
void AppendPlainDigitRows(const char (&line)[kPlainRowRoom], size_t rowSize, size_t digitAt,
                          int rows);
// Writes out what waits once the buffer holds its flush size.
void WritePlainIfFull();
// Writes out everything that waits.
void WritePlain();

}  // namespace zv
