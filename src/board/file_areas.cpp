#include "board/file_areas.h"

#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/run_error.h"
#include "base/text.h"
#include "files/data_reader.h"
#include "files/listing_guard.h"

namespace zv {
namespace {

constexpr size_t kKindOffset = 4;
constexpr size_t kNameOffset = 6;
constexpr size_t kPathOffset = 209;
constexpr size_t kPathWidth = 81;

// Bytes before the first zero byte, or the whole field when it has none.
std::string_view UpToZero(const char* field, size_t width) {
  const void* zero = std::memchr(field, 0, width);
  return {field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width};
}

enum class RecordRead { NotListed, Listed, BeyondTheEnd, PathUnterminated };

// The record at `start` as the walk sees it, in one read of its fields from
// the kind through the list path: the kind, and for a listed area its name
// (when asked) and list path. The walk ends after the field it decides on
// (the kind, or for a listed area the path) came short, never by comparing
// offsets with the size.
RecordRead ReadRecord(File& data, uint64_t start, bool includeKindOne, bool withName,
                      FileAreaRecord& record) {
  constexpr size_t kFieldsSize = kPathOffset + kPathWidth;
  char room[kFieldsSize];
  size_t got = 0;
  const char* bytes = BytesAt(data, start, kFieldsSize, room, got);
  if (got < kKindOffset + 2) return RecordRead::BeyondTheEnd;
  record.AreaKind = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<unsigned char>(bytes[kKindOffset]) |
                            static_cast<unsigned char>(bytes[kKindOffset + 1]) << 8));
  if (record.AreaKind == 1 && !includeKindOne) return RecordRead::NotListed;

  if (withName) {
    AssignFixedField(UpToZero(bytes + kNameOffset, kAreaNameWidth), kAreaNameWidth,
                     record.AreaName);
  }
  std::string_view listPath = UpToZero(bytes + kPathOffset, kPathWidth);
  if (listPath.size() == kPathWidth) return RecordRead::PathUnterminated;
  CopyText(listPath, record.ListPath);
  return got < kFieldsSize ? RecordRead::BeyondTheEnd : RecordRead::Listed;
}

[[noreturn]] void RaiseUnterminatedPath(const File& data, uint64_t start) {
  Raise(kIllegalFunctionCall,
        UnterminatedListPath(start / kAreaRecordSize + 1, data.Path, data.HostPath));
}

}  // namespace

FileAreaReader OpenFileAreaReader(std::string_view areaDataPath) {
  return FileAreaReader{&OpenOrCreateDataForReading(areaDataPath)};
}

void CloseFileAreaReader(FileAreaReader& reader) {
  if (reader.Data) CloseFile(*reader.Data);
  reader.Data = nullptr;
}

void ProtectFileLists(FileAreaReader& reader, bool includeKindOne) {
  ForEachListPath(reader, includeKindOne,
                  [](const std::string& listPath) { ProtectFromWriting(listPath, kFileListRole); });
}

void ForEachListPath(FileAreaReader& reader, bool includeKindOne,
                     const std::function<void(const std::string&)>& perList) {
  File& data = *reader.Data;
  FileAreaRecord record;
  // A record the walk would fail on ends this pass, not the run: the walk
  // meets it in its own time.
  try {
    for (uint64_t start = 0;; start += kAreaRecordSize) {
      RecordRead read = ReadRecord(data, start, includeKindOne, false, record);
      if (read == RecordRead::Listed) perList(record.ListPath);
      if (read == RecordRead::BeyondTheEnd || read == RecordRead::PathUnterminated) break;
    }
  } catch (const RunError&) {
  }
}

void WalkFileAreas(FileAreaReader& reader, bool includeKindOne, int64_t& areasProcessed,
                   const std::function<void(const FileAreaRecord&)>& perArea) {
  File& data = *reader.Data;
  FileAreaRecord record;
  for (uint64_t start = 0;; start += kAreaRecordSize) {
    switch (ReadRecord(data, start, includeKindOne, true, record)) {
      case RecordRead::PathUnterminated:
        RaiseUnterminatedPath(data, start);
      case RecordRead::Listed:
        perArea(record);
        ++areasProcessed;
        break;
      case RecordRead::NotListed:
        break;
      case RecordRead::BeyondTheEnd:
        return;
    }
  }
}

}  // namespace zv
