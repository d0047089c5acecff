#include "runtime/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/paths.h"
#include "runtime/run_error.h"
#include "runtime/text.h"

namespace zv {
namespace {

// Chosen by measurement: large enough that a copy costs little more than cat.
constexpr size_t kReadBlock = 128 * 1024;
constexpr size_t kWriteBlock = 128 * 1024;
constexpr char kCtrlZ = 0x1A;

File g_files[kMaxOpenFiles];
void (*g_beforeBlockRead)() = nullptr;

File& FreeSlot() {
  for (File& file : g_files) {
    if (file.Mode == FileMode::Closed) return file;
  }
  Raise(kTooManyFiles);
}

bool HeldOpen(const FileIdentity& identity) {
  for (const File& open : g_files) {
    if (open.Mode != FileMode::Closed && open.Identity == identity) return true;
  }
  return false;
}

bool HeldOpenForWriting(const FileIdentity& identity) {
  for (const File& open : g_files) {
    if (open.Mode == FileMode::TextOutput && open.Identity == identity) return true;
  }
  return false;
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

[[noreturn]] void RaiseFromErrno(int err, FileOperation operation) {
  Raise(ErrorFromErrno(err, operation));
}

// Opens a regular file for reading, trying the spelling given before any
// other case; raises "File not found" or "Path not found" as DOS would.
int OpenExisting(std::string_view path) {
  if (path.empty()) Raise(kBadFileName);
  const Env& env = TheEnv();
  std::string hostPath = HostPath(path);
  int fd = env.OpenForReading(hostPath.c_str());
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string matched = MatchCase(path);
    if (matched != hostPath) {
      hostPath = matched;
      fd = env.OpenForReading(hostPath.c_str());
    }
  }
  if (fd >= 0) return fd;
  int err = errno;
  if (err == ENOENT && !env.IsDirectory(ParentOf(hostPath).c_str())) Raise(kPathNotFound);
  RaiseFromErrno(err, FileOperation::OpenForReading);
}

// Empties a slot but keeps its buffer, so the next file in it needs no new
// zero-filled block.
void ResetSlot(File& file) {
  std::vector<char> buffer = std::move(file.Buffer);
  file = File{};
  file.Buffer = std::move(buffer);
}

File& Occupy(File& file, int fd, FileMode mode, const FileIdentity& identity, size_t bufferSize) {
  ResetSlot(file);
  file.Mode = mode;
  file.Fd = fd;
  file.Identity = identity;
  file.Buffer.resize(bufferSize);
  return file;
}

File& Adopt(int fd, FileMode mode, size_t bufferSize) {
  FileIdentity identity;
  if (!TheEnv().IdentityOfFile(fd, &identity)) {
    int err = errno;
    TheEnv().Close(fd);
    RaiseFromErrno(err, FileOperation::OpenForReading);
  }
  if (HeldOpenForWriting(identity)) {
    TheEnv().Close(fd);
    Raise(kFileAlreadyOpen);
  }
  return Occupy(FreeSlot(), fd, mode, identity, bufferSize);
}

// A failed write closes the file first, so no later close tries it again.
[[noreturn]] void FailWrite(File& file, int err) {
  TheEnv().Close(file.Fd);
  file = File{};
  RaiseFromErrno(err, FileOperation::Write);
}

void WriteAll(File& file, const char* bytes, size_t size) {
  while (size > 0) {
    long n = TheEnv().Write(file.Fd, bytes, size);
    if (n <= 0) FailWrite(file, n < 0 ? errno : ENOSPC);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void FlushOutput(File& file) {
  size_t waiting = file.Length;
  file.Length = 0;
  WriteAll(file, file.Buffer.data(), waiting);
}

// The first `byte` in the buffer from `from` on, or Length when there is none.
size_t NextByte(const File& file, size_t from, char byte) {
  const char* data = file.Buffer.data();
  const void* found = std::memchr(data + from, byte, file.Length - from);
  return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : file.Length;
}

void FillInput(File& file) {
  file.Position = 0;
  file.Length = 0;
  if (file.PhysicalEnd) return;
  if (g_beforeBlockRead) g_beforeBlockRead();
  long n = TheEnv().Read(file.Fd, file.Buffer.data(), file.Buffer.size());
  if (n < 0) RaiseFromErrno(errno, FileOperation::Read);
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

// The line from the current position, gathered in `line` over as many blocks
// as it takes; the file is not at its end.
void GatherLine(File& file, std::string& line) {
  line.clear();
  for (;;) {
    if (file.Position == file.Length) {
      FillInput(file);
      if (file.Length == 0) return;  // the last line needs no line end
    }
    size_t stop;
    const char* cr = NextCarriageReturn(file, stop);
    const char* data = file.Buffer.data();
    const char* start = data + file.Position;
    size_t end = cr ? static_cast<size_t>(cr - data) : stop;
    line.append(start, end - file.Position);
    if (line.size() > kMaxTextLength) Raise(kIllegalFunctionCall);
    file.Position = end;
    if (!cr) {
      if (file.Position == file.Length) continue;  // the line goes on in the next block
      if (data[file.Position] == kCtrlZ) return;   // it stays unread and ends the file
      ++file.Position;                             // a zero byte is dropped
      continue;
    }
    ++file.Position;
    if (!line.empty() && line.back() == '\n') {
      // A carriage return right after a lone line feed is a character too.
      line += '\r';
      if (line.size() > kMaxTextLength) Raise(kIllegalFunctionCall);
      continue;
    }
    if (file.Position == file.Length) FillInput(file);
    if (file.Position < file.Length && file.Buffer[file.Position] == '\n') ++file.Position;
    return;
  }
}

}  // namespace

File& OpenTextForReading(std::string_view path) {
  FreeSlot();  // a full table refuses before anything is opened
  return Adopt(OpenExisting(path), FileMode::TextInput, kReadBlock);
}

bool AtEnd(File& file) {
  if (file.Position == file.Length) FillInput(file);
  return file.Position == file.Length || file.Buffer[file.Position] == kCtrlZ;
}

std::string_view ReadLineView(File& file, std::string& spill) {
  if (AtEnd(file)) Raise(kInputPastEnd);
  // Most lines stand whole in the buffer, within the text limit, without a
  // zero byte or a Ctrl-Z, ended by a CR that is not the buffer's last byte
  // and follows no line feed: those are handed back where they stand.
  size_t stop;
  const char* cr = NextCarriageReturn(file, stop);
  const char* data = file.Buffer.data();
  const char* start = data + file.Position;
  if (cr && cr + 1 < data + file.Length && (cr == start || cr[-1] != '\n')) {
    auto size = static_cast<size_t>(cr - start);
    if (size <= kMaxTextLength) {
      file.Position += size + 1;
      if (data[file.Position] == '\n') ++file.Position;
      return {start, size};
    }
  }
  GatherLine(file, spill);
  return spill;
}

void ReadLine(File& file, std::string& line) {
  line.clear();  // also when the file is at its end
  std::string_view view = ReadLineView(file, line);
  if (view.data() != line.data()) line.append(view);  // into the empty line
}

File& OpenTextForWriting(std::string_view path) {
  if (path.empty()) Raise(kBadFileName);
  File& file = FreeSlot();
  const Env& env = TheEnv();
  std::string hostPath = HostPath(path);
  FileIdentity identity;
  if (!env.IdentityOfPath(hostPath.c_str(), &identity)) {
    hostPath = MatchCase(path);
    if (!env.IdentityOfPath(hostPath.c_str(), &identity)) identity = {};
  }
  // Checked before anything is cut, so the board's own files stay whole.
  if (identity.Inode != 0 && HeldOpen(identity)) Raise(kFileAlreadyOpen);
  int fd = env.OpenForWriting(hostPath.c_str());
  if (fd < 0) RaiseFromErrno(errno, FileOperation::OpenForWriting);
  NoteNewFile(hostPath);
  if (!env.IdentityOfFile(fd, &identity) || HeldOpen(identity)) {
    env.Close(fd);
    Raise(kFileAlreadyOpen);
  }
  if (env.TruncateIfRegular(fd) != 0) {
    int err = errno;
    env.Close(fd);
    RaiseFromErrno(err, FileOperation::OpenForWriting);
  }
  return Occupy(file, fd, FileMode::TextOutput, identity, kWriteBlock);
}

void WriteText(File& file, std::string_view text) {
  if (file.Length + text.size() > file.Buffer.size()) {
    FlushOutput(file);
    if (text.size() >= file.Buffer.size()) {
      WriteAll(file, text.data(), text.size());
      return;
    }
  }
  std::memcpy(file.Buffer.data() + file.Length, text.data(), text.size());
  file.Length += text.size();
}

void WriteLineEnd(File& file) { WriteText(file, "\r\n"); }

void WriteLine(File& file, std::string_view text) {
  // One step where both fit, just as the two writes would put them.
  if (file.Length + text.size() + 2 <= file.Buffer.size()) {
    char* out = file.Buffer.data() + file.Length;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\r';
    out[text.size() + 1] = '\n';
    file.Length += text.size() + 2;
    return;
  }
  WriteText(file, text);
  WriteLineEnd(file);
}

File& OpenDataForReading(std::string_view path) {
  FreeSlot();
  return Adopt(OpenExisting(path), FileMode::DataInput, 0);
}

File& OpenOrCreateDataForReading(std::string_view path) {
  try {
    return OpenDataForReading(path);
  } catch (const RunError& error) {
    if (error.Number != kFileNotFound) throw;
  }
  std::string hostPath = MatchCase(path);
  if (TheEnv().CreateEmptyFile(hostPath.c_str()) != 0) {
    RaiseFromErrno(errno, FileOperation::OpenForWriting);
  }
  NoteNewFile(hostPath);
  return OpenDataForReading(path);
}

void ReadAt(File& file, uint64_t offset, char* field, size_t width) {
  size_t got = 0;
  while (got < width) {
    long n = TheEnv().ReadAt(file.Fd, field + got, width - got, offset + got);
    if (n < 0) RaiseFromErrno(errno, FileOperation::Read);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  std::memset(field + got, 0, width - got);
  file.EndOfFile = got < width;
}

void SetBeforeBlockRead(void (*hook)()) { g_beforeBlockRead = hook; }

void CloseFile(File& file) {
  if (file.Mode == FileMode::Closed) return;
  if (file.Mode == FileMode::TextOutput) FlushOutput(file);
  int closed = TheEnv().Close(file.Fd);
  int err = errno;
  bool wasOutput = file.Mode == FileMode::TextOutput;
  ResetSlot(file);
  // Only a written file can lose data at its close.
  if (closed != 0 && wasOutput && err != EINTR) RaiseFromErrno(err, FileOperation::Close);
}

void CloseAllFiles() {
  for (File& file : g_files) CloseFile(file);
}

void AbandonAllFiles() {
  for (File& file : g_files) {
    if (file.Mode == FileMode::Closed) continue;
    TheEnv().Close(file.Fd);
    file = File{};
  }
}

}  // namespace zv
