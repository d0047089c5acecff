#include "files/file_table.h"

#include <cerrno>
#include <cstring>

#include "base/run_error.h"
#include "base/text.h"
#include "files/file_errors.h"
#include "files/text_writer.h"

namespace zv {
namespace {

File g_files[kMaxOpenFiles];

// Empties a slot but keeps its buffer, so the next file in it needs no new
// zero-filled block, and the room of its path texts, so that a board of many
// small lists makes no new ones for each. Member by member, as a new File
// starts: the binding names every member, so a member added to File does not
// build here until it is reset too. (A whole new File moved in costs more than
// the rest of a small list's open and close.)
void ResetSlot(File& file) {
  auto& [mode, fd, identity, role, path, hostPath, buffer, position, length, windowStart, written,
         ctrlZAt, zerosBeforeStop, physicalEnd, bytesRead, ctrlZOffset, afterCtrlZ, notes,
         created] = file;
  mode = FileMode::Closed;
  fd = -1;
  identity = FileIdentity{};
  role = "";
  path.clear();
  hostPath.clear();
  (void)buffer;  // kept
  position = 0;
  length = 0;
  windowStart = 0;
  written = 0;
  ctrlZAt = 0;
  zerosBeforeStop = false;
  physicalEnd = false;
  bytesRead = 0;
  ctrlZOffset = 0;
  afterCtrlZ = 0;
  notes = ReadingNotes{};
  created = false;
}

}  // namespace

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
  return OutputWithIdentity(identity) != nullptr;
}

File* OutputWithIdentity(const FileIdentity& identity) {
  for (File& open : g_files) {
    if (open.Mode == FileMode::TextOutput && open.Identity == identity) return &open;
  }
  return nullptr;
}

File& Occupy(File& file, int fd, FileMode mode, const FileIdentity& identity, size_t bufferSize,
             Naming& naming) {
  // A closed slot was emptied when it closed (or never held a file).
  file.Mode = mode;
  file.Fd = fd;
  file.Identity = identity;
  file.Role = naming.Role;
  CopyText(naming.Path, file.Path);
  // The slot's old room goes back to the caller, which may keep it for the next file.
  file.HostPath.swap(naming.HostPath);
  file.Buffer.resize(bufferSize);
  return file;
}

void CloseFile(File& file) {
  if (file.Mode == FileMode::Closed) return;
  if (file.Mode == FileMode::TextOutput) FlushOutput(file);
  int closed = TheEnv().Close(file.Fd);
  int err = errno;
  // Only a written file can lose data at its close.
  bool lost = closed != 0 && file.Mode == FileMode::TextOutput && err != EINTR;
  std::string diagnostic;  // made only when needed: most closes lose nothing
  if (lost) {
    diagnostic = FileDiagnostic("close", file.Role, file.Path, file.HostPath, std::strerror(err));
  }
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
