#include "files/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "files/line_scan.h"
#include "files/open_input.h"

namespace zv {
namespace {

constexpr char kCtrlZ = 0x1A;

void (*g_beforeBlockRead)() = nullptr;

// Takes a block read into the buffer: its zero bytes go (they are not there
// at all for the other rules), and nothing behind its first Ctrl-Z stays.
void TakeBlock(File& file, size_t size) {
  char* data = file.Buffer.data();
  auto* ctrlZ = static_cast<char*>(std::memchr(data, kCtrlZ, size));
  size_t before = ctrlZ ? static_cast<size_t>(ctrlZ - data) : size;
  bool zeroLast = before > 0 && data[before - 1] == '\0';
  size_t kept = std::memchr(data, '\0', before) ? DropZeroBytes(data, before) : before;
  // Zero bytes after the last byte kept; a block of zero bytes alone adds to
  // those of the block before.
  file.ZerosBeforeStop = kept > 0 ? zeroLast : file.ZerosBeforeStop || zeroLast;
  file.CtrlZAt = kept;
  file.Length = kept;
  if (file.Notes.Wanted) file.Notes.ZeroBytesDropped += before - kept;
  if (!ctrlZ) return;
  data[file.Length++] = kCtrlZ;
  file.CtrlZOffset = file.Notes.ReadBefore + before;
  file.AfterCtrlZ = size - before - 1;
}

void FillInput(File& file) {
  file.Position = 0;
  file.Length = 0;
  file.CtrlZAt = 0;
  // A block of zero bytes alone leaves nothing: the next one is read.
  while (file.Length == 0 && !file.PhysicalEnd) {
    if (g_beforeBlockRead) g_beforeBlockRead();
    long n = TheEnv().Read(file.Fd, file.Buffer.data(), kTextReadBlock);
    if (n < 0) RaiseFromErrno(errno, FileOperation::Read, file);
    file.Notes.ReadBefore = file.BytesRead;
    file.BytesRead += static_cast<uint64_t>(n);
    // All the bytes the file had when it was opened end it: a small list
    // takes one read, not a second one that finds nothing.
    bool all = file.Identity.Size != 0 && file.BytesRead == file.Identity.Size;
    if (n == 0 || all) file.PhysicalEnd = true;
    TakeBlock(file, static_cast<size_t>(n));
  }
}

// The next CR before the Ctrl-Z or the buffer's end, or nullptr.
const char* NextCarriageReturn(const File& file) {
  const char* start = file.Buffer.data() + file.Position;
  return static_cast<const char*>(std::memchr(start, '\r', file.CtrlZAt - file.Position));
}

// The reading notes of a line the reader hands back (only when wanted).
void NoteLine(File& file, std::string_view line) {
  auto lineFeeds = static_cast<uint64_t>(std::count(line.begin(), line.end(), '\n'));
  file.Notes.LineFeedsInLines += lineFeeds;
  file.Notes.LinesWithLineFeeds += lineFeeds > 0;
}

// After a CR that ended a line without a LF: CR LF next reads as an empty line.
void NoteLoneCarriageReturn(File& file) {
  size_t next = file.Position;
  if (next + 1 < file.CtrlZAt && file.Buffer[next] == '\r' && file.Buffer[next + 1] == '\n') {
    ++file.Notes.CrCrLfEnds;
  }
}

// A Ctrl-Z ends the text: where it stands and how many bytes follow it,
// counted by reading on past what the text reader would ever read.
void NoteCtrlZ(File& file) {
  ReadingNotes& notes = file.Notes;
  notes.EndedAtCtrlZ = true;
  notes.CtrlZOffset = file.CtrlZOffset;
  notes.BytesAfterCtrlZ = file.AfterCtrlZ;
  if (file.PhysicalEnd) return;
  char rest[4096];
  for (;;) {
    long n = TheEnv().Read(file.Fd, rest, sizeof rest);
    if (n < 0) RaiseFromErrno(errno, FileOperation::Read, file);
    if (n == 0) break;
    notes.BytesAfterCtrlZ += static_cast<uint64_t>(n);
  }
  file.PhysicalEnd = true;
}

// The part of the line gathered so far counts in the notes too: LF line ends
// are what makes a line too long, as a rule.
[[noreturn]] void RaiseLineTooLong(File& file, std::string_view line) {
  if (file.Notes.Wanted) NoteLine(file, line);
  Raise(kIllegalFunctionCall,
        FileDiagnostic("read", file.Role, file.Path, file.HostPath, LineTooLongReason()));
}

// The line from the current position, gathered in `line` over as many blocks
// as it takes; the file is not at its end.
void GatherLine(File& file, std::string& line) {
  line.clear();
  for (;;) {
    if (file.Position == file.Length) {
      FillInput(file);
      if (file.Length == 0) {  // the last line needs no line end
        file.ZerosBeforeStop = false;
        break;
      }
    }
    const char* cr = NextCarriageReturn(file);
    const char* data = file.Buffer.data();
    const char* start = data + file.Position;
    size_t end = cr ? static_cast<size_t>(cr - data) : file.CtrlZAt;
    line.append(start, end - file.Position);
    if (line.size() > kMaxTextLength) RaiseLineTooLong(file, line);
    file.Position = end;
    if (!cr) {
      if (file.Position == file.Length) continue;  // the line goes on in the next block
      file.ZerosBeforeStop = false;                // the Ctrl-Z stays unread and ends the file
      break;
    }
    ++file.Position;
    if (!line.empty() && line.back() == '\n') {
      // A carriage return right after a lone line feed is a character too.
      line += '\r';
      if (line.size() > kMaxTextLength) RaiseLineTooLong(file, line);
      continue;
    }
    if (file.Position == file.Length) FillInput(file);
    if (file.Position < file.CtrlZAt && file.Buffer[file.Position] == '\n') {
      ++file.Position;
    } else if (file.Notes.Wanted) {
      NoteLoneCarriageReturn(file);
    }
    break;
  }
  if (file.Notes.Wanted) NoteLine(file, line);
}

}  // namespace

File& OpenTextForReading(std::string_view path, const char* role) {
  return OpenForInput(path, role, FileMode::TextInput, kTextReadBlock + kScanSlack);
}

bool AtEnd(File& file) {
  if (file.Position == file.Length) FillInput(file);
  // Zero bytes right before the end are a next byte, of an empty line.
  if (file.Position < file.CtrlZAt || file.ZerosBeforeStop) return false;
  bool ctrlZ = file.CtrlZAt < file.Length;
  if (ctrlZ && file.Notes.Wanted && !file.Notes.EndedAtCtrlZ) NoteCtrlZ(file);
  return true;
}

bool NextBufferedLine(File& file, std::string_view& line) {
  // Most lines stand whole in the buffer, within the text limit, before the
  // Ctrl-Z, ended by a CR that is not the buffer's last byte and follows no
  // line feed: those are handed back where they stand.
  const char* cr = NextCarriageReturn(file);
  const char* data = file.Buffer.data();
  const char* start = data + file.Position;
  if (!cr || cr + 1 == data + file.Length || (cr != start && cr[-1] == '\n')) return false;
  auto size = static_cast<size_t>(cr - start);
  if (size > kMaxTextLength) return false;
  file.Position += size + 1;
  if (data[file.Position] == '\n') {
    ++file.Position;
  } else if (file.Notes.Wanted) {
    NoteLoneCarriageReturn(file);
  }
  line = {start, size};
  if (file.Notes.Wanted) NoteLine(file, line);
  return true;
}

bool TakeLines(File& file, bool dropContinuations, LineBlock& block) {
  char* start = file.Buffer.data() + file.Position;
  // The reading notes count lone LFs line by line, so those lines are left
  // to the reader then.
  ScannedLines found =
      ScanLines(start, file.Buffer.data() + file.CtrlZAt, dropContinuations, !file.Notes.Wanted);
  block.Lines = {start, found.Size};
  block.Entries = found.Entries;
  file.Position += found.Size + found.Skipped;
  return found.Size + found.Skipped > 0;
}

std::string_view ReadLineView(File& file, std::string& spill) {
  if (AtEnd(file)) {
    Raise(kInputPastEnd, FileDiagnostic("read", file.Role, file.Path, file.HostPath, kNoLineLeft));
  }
  std::string_view line;
  if (NextBufferedLine(file, line)) return line;
  GatherLine(file, spill);
  return spill;
}

void ReadLine(File& file, std::string& line) {
  line.clear();  // also when the file is at its end
  std::string_view view = ReadLineView(file, line);
  if (view.data() != line.data()) line.append(view);  // into the empty line
}

void SetBeforeBlockRead(void (*hook)()) { g_beforeBlockRead = hook; }

}  // namespace zv
