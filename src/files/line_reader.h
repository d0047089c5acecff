// Text files read line by line. A line ends with CR LF or a CR alone; the
// end of the file is its physical end or its first Ctrl-Z; zero bytes are
// dropped as each block is read, so that no other rule sees them. Every
// failure raises a run-time error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_errors.h"
#include "files/file_table.h"

namespace zv {

// Text input is read in blocks of this size (chosen by measurement: large
// enough that a copy costs little more than cat); a read may deliver less.
constexpr size_t kTextReadBlock = size_t{128} * 1024;

// The role names the file in a diagnostic (kFileListRole and so on). Set the
// file's Notes.Wanted before the first read to have its ReadingNotes gathered.
File& OpenTextForReading(std::string_view path, const char* role);
bool AtEnd(File& file);
// The next line without its line end; at the end it raises "Input past end of file".
void ReadLine(File& file, std::string& line);
// The same without a copy where it can: the view points into the file's
// buffer, or into `spill` for a line that needs gathering. It holds until the
// file is read again (AtEnd included).
std::string_view ReadLineView(File& file, std::string& spill);

// The next line when it stands whole in the buffer and needs no gathering,
// as ReadLineView would give it; false, with nothing consumed, otherwise
// (then AtEnd and ReadLineView go on). It never reads the file, so the views
// it gives stay put, one after another in the buffer, until the next read.
bool NextBufferedLine(File& file, std::string_view& line);

// Whole lines that stand one after another in the buffer, each with its
// CR LF, and how many of them are entry lines.
struct LineBlock {
  std::string_view Lines;
  int64_t Entries = 0;
};
// The lines from the read position on that read as they stand (ended by CR
// LF in the buffer, the CR not right after a lone LF, within the text limit;
// none holding a lone LF when the reading notes are wanted), as many as the
// buffer holds, found a block of bytes at a time; with dropContinuations
// their continuation lines are passed over and the entry lines moved
// together in the buffer. False when no line was taken or passed over; then
// NextBufferedLine, AtEnd and ReadLineView go on. Like NextBufferedLine it
// never reads the file.
bool TakeLines(File& file, bool dropContinuations, LineBlock& block);

// Called before each block read of a text file, which may take long.
void SetBeforeBlockRead(void (*hook)());

}  // namespace zv
