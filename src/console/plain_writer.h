// Plain mode's output: the bytes of each printed text in order, every CR or
// LF in it and every line end written as CR LF, in one append buffer that
// goes out up to a write boundary once it holds enough, and all of it
// whenever the console is flushed.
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
// Room for `size` more bytes (at most the buffer's flush size) behind what
// waits, which goes out first when they would not fit; CommitPlain adds the
// bytes written there.
char* PlainRoom(size_t size);
void CommitPlain(size_t size);
// Writes out what waits once the buffer holds its flush size.
void WritePlainIfFull();
// Writes out everything that waits.
void WritePlain();

}  // namespace zv
