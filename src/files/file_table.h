// The run's open files: one table of slots, so that an exit taken after a
// run-time error still finds them and writes out what waits.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/env.h"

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

// What the line reader met that a reader of the text would not see, noted
// only when Wanted is set (by --check), so a run pays nothing for it.
struct ReadingNotes {
  bool Wanted = false;
  uint64_t LineFeedsInLines = 0;    // LF bytes read as characters: LF-ended lines joined
  uint64_t LinesWithLineFeeds = 0;  // the lines that hold them
  uint64_t ZeroBytesDropped = 0;
  uint64_t CrCrLfEnds = 0;  // CR line ends followed by CR LF: each adds an empty line
  bool EndedAtCtrlZ = false;
  uint64_t CtrlZOffset = 0;      // from the start of the file
  uint64_t BytesAfterCtrlZ = 0;  // never read as text
  uint64_t ReadBefore = 0;       // the file's bytes before the buffer's first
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
  // Text input: the buffer holds the bytes read without their zero bytes, up
  // to the first Ctrl-Z and that byte; CtrlZAt is where it stands (Length
  // when none has been read).
  size_t CtrlZAt = 0;
  // Text input: zero bytes were dropped right before CtrlZAt (and after the
  // byte before it). Met at a line's start, they make an empty line.
  bool ZerosBeforeStop = false;
  bool PhysicalEnd = false;  // text input: the file has no more bytes
  uint64_t BytesRead = 0;    // text input: from the file so far
  // Text input: where in the file the buffer's Ctrl-Z stands, and how many
  // bytes of the block followed it (for the reading notes).
  uint64_t CtrlZOffset = 0;
  size_t AfterCtrlZ = 0;
  ReadingNotes Notes;    // text input
  bool Created = false;  // text output: no file was there before the run opened it
};

// More than kMaxOpenFiles at once is "Too many files".
constexpr int kMaxOpenFiles = 8;

// A free slot; a full table raises "Too many files".
File& FreeSlot();
// Whether a file of this identity is open in the table (for writing).
bool HeldOpen(const FileIdentity& identity);
bool HeldOpenForWriting(const FileIdentity& identity);
// The output of this identity that is open, or nullptr.
File* OutputWithIdentity(const FileIdentity& identity);

// What a file is to the run and where it is, for the slot it takes.
struct Naming {
  const char* Role;
  std::string_view Path;
  std::string HostPath;
};
// Fills a free slot (from FreeSlot) for an opened descriptor, keeping the
// slot's old buffer.
File& Occupy(File& file, int fd, FileMode mode, const FileIdentity& identity, size_t bufferSize,
             Naming& naming);

// An output's waiting bytes are written out first.
void CloseFile(File& file);
void CloseAllFiles();
// Closes what is still open, ignoring every failure (the last resort).
void AbandonAllFiles();

}  // namespace zv
