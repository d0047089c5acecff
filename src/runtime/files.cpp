#include "runtime/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/paths.h"
#include "runtime/run_error.h"
#include "runtime/text.h"

namespace zv {
namespace {

constexpr size_t kWriteBlock = size_t{128} * 1024;
// The area data file is read this much at a time, 51 records of 1280 bytes.
constexpr size_t kDataWindow = size_t{64} * 1024;
constexpr char kCtrlZ = 0x1A;

File g_files[kMaxOpenFiles];
void (*g_beforeBlockRead)() = nullptr;

constexpr const char* kListingRole = "the listing";
constexpr const char* kAreaDataRole = "the area data file";

// Files this run read before it opened its listing, and a file it will read
// that the listing path names, with what they are to it: the listing may be
// none of them.
struct ProtectedFile {
  FileIdentity Identity;
  std::string Description;
};
std::vector<ProtectedFile> g_protected;
// The file that the listing path names before it is opened (Inode 0: none),
// once PlanOutput has looked.
FileIdentity g_plannedOutput;
bool g_outputPlanned = false;
// Descriptors that keep the listing's lock after it is closed.
struct LockKeeper {
  FileIdentity Identity;
  int Fd;
};
std::vector<LockKeeper> g_lockKeepers;

bool LockedByThisRun(const FileIdentity& identity) {
  for (const LockKeeper& keeper : g_lockKeepers) {
    if (keeper.Identity == identity) return true;
  }
  return false;
}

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

std::string Described(const char* role, std::string_view path) {
  std::string text = role;
  text += " \"";
  text += path;
  text += '"';
  return text;
}

// The host path of an output: as mapped when a file is there, else as the
// case rule finds it; with the identity of the file there (zero for none).
std::string FindOutput(std::string_view path, FileIdentity& identity) {
  const Env& env = TheEnv();
  std::string hostPath = HostPath(path);
  if (env.IdentityOfPath(hostPath.c_str(), &identity)) return hostPath;
  hostPath = MatchCase(path);
  if (!env.IdentityOfPath(hostPath.c_str(), &identity)) identity = {};
  return hostPath;
}

// The identity of the file a path names now, looked up as the opens do.
bool IdentityNow(std::string_view path, FileIdentity& identity) {
  FindOutput(path, identity);
  return identity.Inode != 0;
}

void Protect(const FileIdentity& identity, const char* role, std::string_view path) {
  for (const ProtectedFile& known : g_protected) {
    if (known.Identity == identity) return;
  }
  g_protected.push_back({identity, Described(role, path)});
}

const ProtectedFile* ProtectedAs(const FileIdentity& identity) {
  for (const ProtectedFile& known : g_protected) {
    if (known.Identity == identity) return &known;
  }
  return nullptr;
}

// "cannot <verb> <role> "<path>" (<host path>): <reason>"
std::string FileDiagnostic(std::string_view verb, const char* role, std::string_view path,
                           std::string_view hostPath, std::string_view reason) {
  std::string what = "cannot ";
  what += verb;
  what += ' ';
  what += role;
  return PathDiagnostic(what, path, hostPath, reason);
}

std::string_view VerbOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::OpenForReading:
    case FileOperation::OpenForWriting:
      return "open";
    case FileOperation::Read:
      return "read";
    case FileOperation::Write:
      return "write";
    case FileOperation::Close:
      return "close";
  }
  return "use";
}

[[noreturn]] void RaiseFromErrno(int err, FileOperation operation, const char* role,
                                 std::string_view path, std::string_view hostPath) {
  Raise(ErrorFromErrno(err, operation),
        FileDiagnostic(VerbOf(operation), role, path, hostPath, std::strerror(err)));
}

[[noreturn]] void RaiseFromErrno(int err, FileOperation operation, const File& file) {
  RaiseFromErrno(err, operation, file.Role, file.Path, file.HostPath);
}

// Opens a regular file for reading, trying the spelling given before any
// other case; raises "File not found" or "Path not found" as DOS would.
// hostPath is the host path tried last.
int OpenExisting(std::string_view path, const char* role, std::string& hostPath,
                 FileIdentity& identity) {
  if (path.empty()) {
    Raise(kBadFileName, FileDiagnostic("open", role, path, path, "the path is empty"));
  }
  const Env& env = TheEnv();
  hostPath = HostPath(path);
  int fd = env.OpenForReading(hostPath.c_str(), &identity);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string matched = MatchCase(path);
    if (matched != hostPath) {
      hostPath = matched;
      fd = env.OpenForReading(hostPath.c_str(), &identity);
    }
  }
  if (fd >= 0) return fd;
  int err = errno;
  FileIdentity found;
  if (err == ENOENT && env.IdentityOfPath(hostPath.c_str(), &found)) {
    // Only regular files are read: a directory, FIFO or device counts as missing.
    Raise(kFileNotFound, FileDiagnostic("open", role, path, hostPath, "not a regular file"));
  }
  if (err == ENOENT && !env.IsDirectory(ParentOf(hostPath).c_str())) {
    Raise(kPathNotFound, FileDiagnostic("open", role, path, hostPath, std::strerror(err)));
  }
  RaiseFromErrno(err, FileOperation::OpenForReading, role, path, hostPath);
}

// Empties a slot but keeps its buffer, so the next file in it needs no new
// zero-filled block.
void ResetSlot(File& file) {
  auto buffer = std::move(file.Buffer);
  file = File{};
  file.Buffer = std::move(buffer);
}

// What a file is to the run and where it is, for the slot it takes.
struct Naming {
  const char* Role;
  std::string_view Path;
  std::string HostPath;
};

File& Occupy(File& file, int fd, FileMode mode, const FileIdentity& identity, size_t bufferSize,
             Naming& naming) {
  ResetSlot(file);
  file.Mode = mode;
  file.Fd = fd;
  file.Identity = identity;
  file.Role = naming.Role;
  file.Path.assign(naming.Path);
  file.HostPath = std::move(naming.HostPath);
  file.Buffer.resize(bufferSize);
  return file;
}

// A file opened for reading takes a slot, unless it is the listing being
// written; it may not become the listing later.
File& OpenForInput(std::string_view path, const char* role, FileMode mode, size_t bufferSize) {
  FreeSlot();  // a full table refuses before anything is opened
  Naming naming{role, path, {}};
  FileIdentity identity;
  int fd = OpenExisting(path, role, naming.HostPath, identity);
  if (HeldOpenForWriting(identity)) {
    TheEnv().Close(fd);
    Raise(kFileAlreadyOpen, FileDiagnostic("open", naming.Role, naming.Path, naming.HostPath,
                                           "it is the listing being written"));
  }
  // Once the listing is planned, only a file that is it needs remembering.
  if (!g_outputPlanned || identity == g_plannedOutput) Protect(identity, naming.Role, naming.Path);
  return Occupy(FreeSlot(), fd, mode, identity, bufferSize, naming);
}

// A failed write closes the file first, so no later close tries it again.
[[noreturn]] void FailWrite(File& file, int err) {
  TheEnv().Close(file.Fd);
  std::string diagnostic =
      FileDiagnostic("write", file.Role, file.Path, file.HostPath, std::strerror(err));
  file = File{};
  Raise(ErrorFromErrno(err, FileOperation::Write), std::move(diagnostic));
}

void WriteAll(File& file, const char* bytes, size_t size) {
  file.Written += size;
  while (size > 0) {
    long n = TheEnv().Write(file.Fd, bytes, size);
    if (n <= 0) FailWrite(file, n < 0 ? errno : ENOSPC);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// What waits, then `text` where it stands, with no copy of it: for a large
// text (a block of copied lines, as a rule). The part of the text past the
// last page boundary of the file waits in the buffer for the next write.
void WriteWaitingAnd(File& file, std::string_view text) {
  size_t keep = PastPageBoundary(file.Written, file.Length + text.size());
  if (keep > text.size()) keep = 0;  // only the text's own bytes are kept back
  const char* first = file.Buffer.data();
  size_t firstSize = file.Length;
  const char* second = text.data();
  size_t secondSize = text.size() - keep;
  file.Written += firstSize + secondSize;
  while (firstSize + secondSize > 0) {
    long n = firstSize > 0 ? TheEnv().WritePair(file.Fd, first, firstSize, second, secondSize)
                           : TheEnv().Write(file.Fd, second, secondSize);
    if (n <= 0) FailWrite(file, n < 0 ? errno : ENOSPC);
    auto written = static_cast<size_t>(n);
    size_t fromFirst = std::min(written, firstSize);
    first += fromFirst;
    firstSize -= fromFirst;
    second += written - fromFirst;
    secondSize -= written - fromFirst;
  }
  std::memcpy(file.Buffer.data(), text.data() + text.size() - keep, keep);
  file.Length = keep;
}

// Everything that waits: the file is closed after this.
void FlushOutput(File& file) {
  size_t waiting = file.Length;
  file.Length = 0;
  WriteAll(file, file.Buffer.data(), waiting);
}

// What waits up to the last page boundary; the rest moves to the front.
void FlushWholePages(File& file) {
  size_t keep = PastPageBoundary(file.Written, file.Length);
  if (keep == file.Length) return;
  size_t whole = file.Length - keep;
  file.Length = keep;
  WriteAll(file, file.Buffer.data(), whole);
  std::memmove(file.Buffer.data(), file.Buffer.data() + whole, keep);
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

[[noreturn]] void RaiseLineTooLong(const File& file) {
  Raise(kIllegalFunctionCall,
        FileDiagnostic("read", file.Role, file.Path, file.HostPath,
                       "a line is longer than " + std::to_string(kMaxTextLength) + " bytes"));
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
    if (line.size() > kMaxTextLength) RaiseLineTooLong(file);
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
      if (line.size() > kMaxTextLength) RaiseLineTooLong(file);
      continue;
    }
    if (file.Position == file.Length) FillInput(file);
    if (file.Position < file.Length && file.Buffer[file.Position] == '\n') ++file.Position;
    return;
  }
}

// The data file's bytes from `offset` on, as many as the window holds (at
// least `width`), fewer only where the file ends.
void FillWindow(File& file, uint64_t offset, size_t width) {
  if (file.Buffer.size() < width) file.Buffer.resize(width);
  file.WindowStart = offset;
  file.Length = 0;
  while (file.Length < file.Buffer.size()) {
    long n = TheEnv().ReadAt(file.Fd, file.Buffer.data() + file.Length,
                             file.Buffer.size() - file.Length, offset + file.Length);
    if (n < 0) RaiseFromErrno(errno, FileOperation::Read, file);
    if (n == 0) break;
    file.Length += static_cast<size_t>(n);
  }
}

}  // namespace

File& OpenTextForReading(std::string_view path, const char* role) {
  return OpenForInput(path, role, FileMode::TextInput, kTextReadBlock);
}

bool AtEnd(File& file) {
  if (file.Position == file.Length) FillInput(file);
  return file.Position == file.Length || file.Buffer[file.Position] == kCtrlZ;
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
  if (data[file.Position] == '\n') ++file.Position;
  line = {start, size};
  return true;
}

std::string_view ReadLineView(File& file, std::string& spill) {
  if (AtEnd(file)) {
    Raise(kInputPastEnd,
          FileDiagnostic("read", file.Role, file.Path, file.HostPath, "no line is left"));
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

namespace {

// The reason the listing may not be this file, or nullptr when it may.
const char* ClashOf(const FileIdentity& identity, std::string& reason) {
  if (identity.Inode == 0) return nullptr;
  if (const ProtectedFile* known = ProtectedAs(identity)) {
    reason = "it is " + known->Description + " of this run";
    return reason.c_str();
  }
  if (HeldOpen(identity)) return "it is a file this run holds open";
  return nullptr;
}

std::string LockedReason(const FileIdentity& identity) {
  long holder = TheEnv().LockHolder(identity);
  if (holder <= 0) return "another run holds it (locked)";
  return "another run, process " + std::to_string(holder) + ", holds it (locked)";
}

// Opens the listing and takes its lock, cutting nothing; raises
// "File already open" for a file this run reads and "Permission denied"
// when another run holds the lock.
int OpenForOutput(std::string_view path, std::string& hostPath, FileIdentity& identity) {
  const Env& env = TheEnv();
  hostPath = FindOutput(path, identity);
  std::string reason;
  if (const char* clash = ClashOf(identity, reason)) {
    Raise(kFileAlreadyOpen, FileDiagnostic("write", kListingRole, path, hostPath, clash));
  }
  int fd = env.OpenForWriting(hostPath.c_str());
  if (fd < 0) RaiseFromErrno(errno, FileOperation::OpenForWriting, kListingRole, path, hostPath);
  NoteNewFile(hostPath);
  if (!env.IdentityOfFile(fd, &identity)) {
    int err = errno;
    env.Close(fd);
    RaiseFromErrno(err, FileOperation::OpenForWriting, kListingRole, path, hostPath);
  }
  if (const char* clash = ClashOf(identity, reason)) {
    env.Close(fd);
    Raise(kFileAlreadyOpen, FileDiagnostic("write", kListingRole, path, hostPath, clash));
  }
  int keeper = -1;
  if (!LockedByThisRun(identity) && env.LockIfRegular(fd, &keeper) != 0) {
    int err = errno;
    env.Close(fd);
    if (err == EWOULDBLOCK) {
      Raise(kPermissionDenied,
            FileDiagnostic("write", kListingRole, path, hostPath, LockedReason(identity)));
    }
    RaiseFromErrno(err, FileOperation::OpenForWriting, kListingRole, path, hostPath);
  }
  if (keeper >= 0) g_lockKeepers.push_back({identity, keeper});
  return fd;
}

}  // namespace

File& OpenTextForWriting(std::string_view path) {
  if (path.empty()) {
    Raise(kBadFileName, FileDiagnostic("open", kListingRole, path, path, "the path is empty"));
  }
  File& file = FreeSlot();
  Naming naming{kListingRole, path, {}};
  FileIdentity identity;
  int fd = OpenForOutput(path, naming.HostPath, identity);
  // Checked and locked before anything is cut, so the board's own files and
  // another run's listing stay whole.
  if (TheEnv().TruncateIfRegular(fd) != 0) {
    int err = errno;
    TheEnv().Close(fd);
    RaiseFromErrno(err, FileOperation::OpenForWriting, kListingRole, path, naming.HostPath);
  }
  return Occupy(file, fd, FileMode::TextOutput, identity, kWriteBlock, naming);
}

std::string ListingProblem(std::string_view path) {
  if (path.empty()) return FileDiagnostic("open", kListingRole, path, path, "the path is empty");
  FileIdentity identity;
  std::string hostPath = FindOutput(path, identity);
  std::string reason;
  if (const char* clash = ClashOf(identity, reason)) {
    return FileDiagnostic("write", kListingRole, path, hostPath, clash);
  }
  if (identity.Inode == 0 && !TheEnv().IsDirectory(ParentOf(hostPath).c_str())) {
    return FileDiagnostic("create", kListingRole, path, hostPath, std::strerror(ENOENT));
  }
  // What the run's open would meet, found without opening anything.
  const Env& env = TheEnv();
  int err = 0;
  if (identity.Inode == 0) {
    err = env.WriteAccess(ParentOf(hostPath).c_str());
  } else {
    err = env.IsDirectory(hostPath.c_str()) ? EISDIR : env.WriteAccess(hostPath.c_str());
  }
  if (err == 0) return "";
  return FileDiagnostic(identity.Inode == 0 ? "create" : "open", kListingRole, path, hostPath,
                        std::strerror(err));
}

void ReleaseWriteLocks() {
  for (const LockKeeper& keeper : g_lockKeepers) TheEnv().Close(keeper.Fd);
  g_lockKeepers.clear();
}

void ForgetFilesRead() {
  g_protected.clear();
  g_plannedOutput = {};
  g_outputPlanned = false;
  ReleaseWriteLocks();
}

bool FileIsThere(std::string_view path) {
  FileIdentity identity;
  return IdentityNow(path, identity);
}

bool PlanOutput(std::string_view path) {
  g_outputPlanned = true;
  if (path.empty() || !IdentityNow(path, g_plannedOutput)) g_plannedOutput = {};
  return g_plannedOutput.Inode != 0;
}

void ProtectFromWriting(std::string_view path, const char* role) {
  // A listing that does not exist yet can be no file of the board.
  if (g_plannedOutput.Inode == 0 || path.empty()) return;
  FileIdentity identity;
  if (IdentityNow(path, identity) && identity == g_plannedOutput) Protect(identity, role, path);
}

void WriteText(File& file, std::string_view text) {
  if (text.size() >= file.Buffer.size() / 2) {
    WriteWaitingAnd(file, text);
    return;
  }
  // What is kept back is less than a page, so the text then fits.
  if (file.Length + text.size() > file.Buffer.size()) FlushWholePages(file);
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
  return OpenForInput(path, kAreaDataRole, FileMode::DataInput, kDataWindow);
}

File& OpenOrCreateDataForReading(std::string_view path) {
  try {
    return OpenDataForReading(path);
  } catch (const RunError& error) {
    if (error.Number != kFileNotFound) throw;
  }
  std::string hostPath = MatchCase(path);
  FileIdentity existing;
  if (TheEnv().IdentityOfPath(hostPath.c_str(), &existing)) {
    // There, but no regular file: not created, and it fails as missing.
    Raise(kFileNotFound,
          FileDiagnostic("open", kAreaDataRole, path, hostPath, "not a regular file"));
  }
  if (TheEnv().CreateEmptyFile(hostPath.c_str()) != 0) {
    int err = errno;
    Raise(ErrorFromErrno(err, FileOperation::OpenForWriting),
          FileDiagnostic("create", kAreaDataRole, path, hostPath, std::strerror(err)));
  }
  NoteNewFile(hostPath);
  return OpenDataForReading(path);
}

size_t ReadAt(File& file, uint64_t offset, char* field, size_t width) {
  bool inWindow = offset >= file.WindowStart && offset + width <= file.WindowStart + file.Length;
  if (!inWindow) FillWindow(file, offset, width);
  auto skip = static_cast<size_t>(offset - file.WindowStart);  // within the window
  size_t got = std::min(width, file.Length - skip);
  std::memcpy(field, file.Buffer.data() + skip, got);
  std::memset(field + got, 0, width - got);
  file.EndOfFile = got < width;
  return got;
}

void SetBeforeBlockRead(void (*hook)()) { g_beforeBlockRead = hook; }

void CloseFile(File& file) {
  if (file.Mode == FileMode::Closed) return;
  if (file.Mode == FileMode::TextOutput) FlushOutput(file);
  int closed = TheEnv().Close(file.Fd);
  int err = errno;
  // Only a written file can lose data at its close.
  bool lost = closed != 0 && file.Mode == FileMode::TextOutput && err != EINTR;
  std::string diagnostic =
      lost ? FileDiagnostic("close", file.Role, file.Path, file.HostPath, std::strerror(err)) : "";
  ResetSlot(file);
  if (lost) Raise(ErrorFromErrno(err, FileOperation::Close), std::move(diagnostic));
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
