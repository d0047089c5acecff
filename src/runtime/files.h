// Text files read line by line, the listing written line by line, and the
// area data file read at byte positions. Every failure raises a run-time error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/env.h"

namespace zv {

enum class FileMode { Closed, TextInput, TextOutput, DataInput };

struct File {
  FileMode Mode = FileMode::Closed;
  int Fd = -1;
  FileIdentity Identity;
  std::vector<char> Buffer;
  size_t Position = 0;  // text input: next byte in Buffer
  size_t Length = 0;    // text input: bytes in Buffer; text output: bytes waiting
  // Text input: where the buffer's next zero byte and its first Ctrl-Z stand
  // (Length when it has none), so that most lines need one scan.
  size_t ZeroAt = 0;
  size_t CtrlZAt = 0;
  bool PhysicalEnd = false;  // text input: the file has no more bytes
  bool EndOfFile = false;    // data input: the last positioned read came short
};

// Open files live in the run's own table, not on the stack, so that an exit
// taken after a run-time error still finds them and writes out what waits.
// More than kMaxOpenFiles at once is "Too many files".
constexpr int kMaxOpenFiles = 8;

// Text input. The end of the file is its physical end or its first Ctrl-Z.
File& OpenTextForReading(std::string_view path);
bool AtEnd(File& file);
// The next line without its line end; at the end it raises "Input past end of file".
void ReadLine(File& file, std::string& line);
// The same without a copy where it can: the view points into the file's
// buffer, or into `spill` for a line that needs gathering. It holds until the
// file is read again (AtEnd included).
std::string_view ReadLineView(File& file, std::string& spill);

// Text output: created or emptied, after checking it is no file this run holds.
File& OpenTextForWriting(std::string_view path);
void WriteText(File& file, std::string_view text);
void WriteLineEnd(File& file);
// The text and a line end.
void WriteLine(File& file, std::string_view text);

// Data input at byte positions; missing bytes arrive as zeros.
File& OpenDataForReading(std::string_view path);
// Opens the data file, first creating it empty when it is missing and its
// directory exists.
File& OpenOrCreateDataForReading(std::string_view path);
void ReadAt(File& file, uint64_t offset, char* field, size_t width);

void CloseFile(File& file);
// Called before each block read of a text file, which may take long.
void SetBeforeBlockRead(void (*hook)());
void CloseAllFiles();
// Closes what is still open, ignoring every failure (the last resort).
void AbandonAllFiles();

}  // namespace zv
