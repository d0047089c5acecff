#include "files/data_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "files/file_errors.h"
#include "files/open_input.h"
#include "files/paths.h"

namespace zv {
namespace {

// The area data file is read this much at a time, 51 records of 1280 bytes.
constexpr size_t kDataWindow = size_t{64} * 1024;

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
    Raise(kFileNotFound, FileDiagnostic("open", kAreaDataRole, path, hostPath, kNotRegularFile));
  }
  if (TheEnv().CreateEmptyFile(hostPath.c_str()) != 0) {
    int err = errno;
    Raise(ErrorFromErrno(err, FileOperation::OpenForWriting),
          FileDiagnostic("create", kAreaDataRole, path, hostPath, SystemReason(err, path)));
  }
  NoteNewFile(hostPath);
  return OpenDataForReading(path);
}

const char* BytesAt(File& file, uint64_t offset, size_t width, char* room, size_t& got) {
  bool inWindow = offset >= file.WindowStart && offset + width <= file.WindowStart + file.Length;
  if (!inWindow) FillWindow(file, offset, width);
  auto skip = static_cast<size_t>(offset - file.WindowStart);  // within the window
  got = std::min(width, file.Length - skip);
  const char* held = file.Buffer.data() + skip;
  if (got == width) return held;
  std::memcpy(room, held, got);
  std::memset(room + got, 0, width - got);
  return room;
}

}  // namespace zv
