#include "files/text_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "files/file_errors.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "files/paths.h"

namespace zv {
namespace {

constexpr size_t kWriteBlock = size_t{128} * 1024;
// How often the listing may turn out removed or replaced between its open
// and its lock before the run gives up.
constexpr int kLockTries = 100;

// The listing the run opened last: where it is on the host, and its identity.
std::string g_listingHostPath;
FileIdentity g_listingIdentity;

// Opens the listing and takes its lock, cutting nothing; raises
// "File already open" for a file this run reads and "Permission denied"
// when another run holds the lock. `created`: no file was there before.
int OpenOnce(std::string_view path, std::string& hostPath, FileIdentity& identity, bool& created) {
  const Env& env = TheEnv();
  hostPath = FindOutput(path, identity);
  created = identity.Inode == 0;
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
  try {
    LockListing(fd, identity, path, hostPath);
  } catch (const RunError&) {
    // A refused run changes nothing: a file it made for the listing goes.
    if (created) env.RemoveFile(hostPath.c_str(), identity);
    throw;
  }
  return fd;
}

// The lock is on the file the path names once it is granted: a file that
// another run's archiver removed (or replaced) in between is let go and the
// path opened again, so no listing is ever written into a removed file.
int OpenForOutput(std::string_view path, std::string& hostPath, FileIdentity& identity,
                  bool& created) {
  const Env& env = TheEnv();
  for (int tries = 1;; ++tries) {
    int fd = OpenOnce(path, hostPath, identity, created);
    FileIdentity named;
    bool same = env.IdentityOfPath(hostPath.c_str(), &named) && named == identity;
    if (same) return fd;
    LetGoOfLock(identity);
    env.Close(fd);
    if (tries == kLockTries) {
      Raise(kPermissionDenied,
            FileDiagnostic("write", kListingRole, path, hostPath, kListingKeptMoving));
    }
  }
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
// text (a verbatim run of the listing's copy, as a rule). The part of the
// text past the last write boundary of the file waits in the buffer for the
// next write.
void WriteWaitingAnd(File& file, std::string_view text) {
  size_t keep = PastWriteBoundary(file.Written, file.Length + text.size());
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

// What waits up to the last write boundary; the rest moves to the front.
void FlushToBoundary(File& file) {
  size_t keep = PastWriteBoundary(file.Written, file.Length);
  if (keep == file.Length) return;
  size_t whole = file.Length - keep;
  file.Length = keep;
  WriteAll(file, file.Buffer.data(), whole);
  std::memmove(file.Buffer.data(), file.Buffer.data() + whole, keep);
}

}  // namespace

File& OpenTextForWriting(std::string_view path) {
  if (path.empty()) {
    Raise(kBadFileName, EmptyPathDiagnostic(kListingRole));
  }
  File& file = FreeSlot();
  Naming naming{kListingRole, path, {}};
  FileIdentity identity;
  bool created = false;
  int fd = OpenForOutput(path, naming.HostPath, identity, created);
  // Checked and locked before anything is cut, so the board's own files and
  // another run's listing stay whole.
  if (TheEnv().TruncateIfRegular(fd) != 0) {
    int err = errno;
    TheEnv().Close(fd);
    RaiseFromErrno(err, FileOperation::OpenForWriting, kListingRole, path, naming.HostPath);
  }
  g_listingHostPath = naming.HostPath;
  g_listingIdentity = identity;
  File& opened = Occupy(file, fd, FileMode::TextOutput, identity, kWriteBlock, naming);
  opened.Created = created;
  return opened;
}

void RemoveIfCreated(File& output) {
  if (output.Mode != FileMode::TextOutput || !output.Created) return;
  const Env& env = TheEnv();
  env.Close(output.Fd);  // what waits is not written: the file goes
  env.RemoveFile(output.HostPath.c_str(), output.Identity);
  output = File{};
}

std::string ListingHostPath() { return g_listingHostPath; }

bool ListingStillThere() {
  FileIdentity named;
  return !g_listingHostPath.empty() &&
         TheEnv().IdentityOfPath(g_listingHostPath.c_str(), &named) && named == g_listingIdentity;
}

void WriteText(File& file, std::string_view text) {
  if (text.size() >= file.Buffer.size() / 2) {
    WriteWaitingAnd(file, text);
    return;
  }
  // What is kept back is less than a boundary's span, so the text then fits.
  if (file.Length + text.size() > file.Buffer.size()) FlushToBoundary(file);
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

void FlushOutput(File& file) {
  size_t waiting = file.Length;
  file.Length = 0;
  WriteAll(file, file.Buffer.data(), waiting);
}

}  // namespace zv
