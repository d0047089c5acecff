#include "files/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "files/open_input.h"

namespace zv {
namespace {

constexpr char kCtrlZ = 0x1A;

void (*g_beforeBlockRead)() = nullptr;

// The first `byte` in the buffer from `from` on, or Length when there is none.
size_t NextByte(const File& file, size_t from, char byte) {
  const char* data = file.Buffer.data();
  const void* found = std::memchr(data + from, byte, file.Length - from);
  return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : file.Length;
}

void FillInput(File& file) {
  file.Notes.ReadBefore += file.Length;
  file.Position = 0;
  file.Length = 0;
  if (file.PhysicalEnd) return;
  if (g_beforeBlockRead) g_beforeBlockRead();
  long n = TheEnv().Read(file.Fd, file.Buffer.data(), file.Buffer.size());
  if (n < 0) RaiseFromErrno(errno, FileOperation::Read, file);
  if (n == 0) file.PhysicalEnd = true;
  file.Length = static_cast<size_t>(n);
  file.ZeroAt = NextByte(file, 0, 0);
  file.CtrlZAt = NextByte(file, 0, kCtrlZ);
}

// The next CR before the next byte that needs care (a zero byte or the
// Ctrl-Z), or nullptr; `stop` tells where that byte stands (Length for none).
const char* NextCarriageReturn(File& file, size_t& stop) {
  if (file.ZeroAt < file.Position) file.ZeroAt = NextByte(file, file.Position, 0);
  stop = std::min(file.ZeroAt, file.CtrlZAt);
  const char* start = file.Buffer.data() + file.Position;
  return static_cast<const char*>(std::memchr(start, '\r', stop - file.Position));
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
  if (next + 1 < file.Length && file.Buffer[next] == '\r' && file.Buffer[next + 1] == '\n') {
    ++file.Notes.CrCrLfEnds;
  }
}

// A Ctrl-Z ends the text: where it stands and how many bytes follow it,
// counted by reading on past what the text reader would ever read.
void NoteCtrlZ(File& file) {
  ReadingNotes& notes = file.Notes;
  notes.EndedAtCtrlZ = true;
  notes.CtrlZOffset = notes.ReadBefore + file.Position;
  notes.BytesAfterCtrlZ = file.Length - file.Position - 1;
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
      if (file.Length == 0) break;  // the last line needs no line end
    }
    size_t stop;
    const char* cr = NextCarriageReturn(file, stop);
    const char* data = file.Buffer.data();
    const char* start = data + file.Position;
    size_t end = cr ? static_cast<size_t>(cr - data) : stop;
    line.append(start, end - file.Position);
    if (line.size() > kMaxTextLength) RaiseLineTooLong(file, line);
    file.Position = end;
    if (!cr) {
      if (file.Position == file.Length) continue;  // the line goes on in the next block
      if (data[file.Position] == kCtrlZ) break;    // it stays unread and ends the file
      ++file.Position;                             // a zero byte is dropped
      ++file.Notes.ZeroBytesDropped;
      continue;
    }
    ++file.Position;
    if (!line.empty() && line.back() == '\n') {
      // A carriage return right after a lone line feed is a character too.
      line += '\r';
      if (line.size() > kMaxTextLength) RaiseLineTooLong(file, line);
      continue;
    }
    if (file.Position == file.Length) FillInput(file);
    if (file.Position < file.Length && file.Buffer[file.Position] == '\n') {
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
  return OpenForInput(path, role, FileMode::TextInput, kTextReadBlock);
}

bool AtEnd(File& file) {
  if (file.Position == file.Length) FillInput(file);
  if (file.Position == file.Length) return true;
  if (file.Buffer[file.Position] != kCtrlZ) return false;
  if (file.Notes.Wanted && !file.Notes.EndedAtCtrlZ) NoteCtrlZ(file);
  return true;
}

bool NextBufferedLine(File& file, std::string_view& line) {
  // Most lines stand whole in the buffer, within the text limit, without a
  // zero byte or a Ctrl-Z, ended by a CR that is not the buffer's last byte
  // and follows no line feed: those are handed back where they stand.
  size_t stop;
  const char* cr = NextCarriageReturn(file, stop);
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
