// Text files read line by line, the listing written line by line, and the
// area data file read at byte positions. Every failure raises a run-time error.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/env.h"

namespace zv {

enum class FileMode { Closed, TextInput, TextOutput, DataInput };

// File buffers start on a cache line: the system's copy into a buffer that
// does not can take several times as long.
template <typename T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CacheLineAllocator() = default;
  template <typename U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  bool operator==(const CacheLineAllocator&) const = default;
};

struct File {
  FileMode Mode = FileMode::Closed;
  int Fd = -1;
  FileIdentity Identity;
  // For the diagnostic of a failure: what the file is to the run, its path as
  // the board spells it, and the host path it became.
  const char* Role = "";
  std::string Path;
  std::string HostPath;
  std::vector<char, CacheLineAllocator<char>> Buffer;
  size_t Position = 0;  // text input: next byte in Buffer
  // Text and data input: bytes in Buffer; text output: bytes waiting.
  size_t Length = 0;
  uint64_t WindowStart = 0;  // data input: the file offset of Buffer's first byte
  uint64_t Written = 0;      // text output: bytes written, the file's offset since it was emptied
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

// Text input is read in blocks of this size (chosen by measurement: large
// enough that a copy costs little more than cat); a read may deliver less.
constexpr size_t kTextReadBlock = size_t{128} * 1024;

// Text input. The end of the file is its physical end or its first Ctrl-Z.
// The role names the file in a diagnostic ("the file list").
File& OpenTextForReading(std::string_view path, const char* role = "the file list");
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

// Text output, created or emptied. Before anything is cut it is checked to be
// no file this run holds or reads (by identity), and it is locked, so that no
// other run writes it at once: "Permission denied" when one holds the lock.
// The lock stays until ReleaseWriteLocks, after the file is closed.
File& OpenTextForWriting(std::string_view path);
void ReleaseWriteLocks();

// Before the listing is opened: PlanOutput names its path, then
// ProtectFromWriting each file the run will read later. OpenTextForWriting
// refuses every file read before PlanOutput and every file, named or read
// after it, that is the file the listing path named (nothing is kept for the
// others). PlanOutput tells whether the path names a file now: only then can
// it be one of them.
bool PlanOutput(std::string_view path);
// Whether a path names a file now, looked up as the opens look it up.
bool FileIsThere(std::string_view path);
void ProtectFromWriting(std::string_view path, const char* role);
// Why a run could not open the listing at `path` for writing: the path is
// empty, it is a file this run reads or holds, or its directory is missing.
// Empty when none of these holds. Nothing is opened, created or locked.
std::string ListingProblem(std::string_view path);
// Forgets the files read so far and drops every lock (tests start afresh).
void ForgetFilesRead();
void WriteText(File& file, std::string_view text);
void WriteLineEnd(File& file);
// The text and a line end.
void WriteLine(File& file, std::string_view text);

// Data input at byte positions; missing bytes arrive as zeros.
File& OpenDataForReading(std::string_view path);
// Opens the data file, first creating it empty when it is missing and its
// directory exists.
File& OpenOrCreateDataForReading(std::string_view path);
// Returns how many of the bytes the file holds (the rest are the zeros).
size_t ReadAt(File& file, uint64_t offset, char* field, size_t width);

void CloseFile(File& file);
// Called before each block read of a text file, which may take long.
void SetBeforeBlockRead(void (*hook)());
void CloseAllFiles();
// Closes what is still open, ignoring every failure (the last resort).
void AbandonAllFiles();

}  // namespace zv
