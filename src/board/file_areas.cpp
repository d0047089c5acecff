#include "board/file_areas.h"

#include <cstring>

#include "runtime/run_error.h"
#include "runtime/text.h"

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

}  // namespace

FileAreaReader OpenFileAreaReader(std::string_view areaDataPath) {
  return FileAreaReader{&OpenOrCreateDataForReading(areaDataPath)};
}

void CloseFileAreaReader(FileAreaReader& reader) {
  if (reader.Data) CloseFile(*reader.Data);
  reader.Data = nullptr;
}

void WalkFileAreas(FileAreaReader& reader, bool includeKindOne, int64_t& areasProcessed,
                   const std::function<void(const FileAreaRecord&)>& perArea) {
  File& data = *reader.Data;
  FileAreaRecord record;
  // One read of the record's fields, from its kind through its list path.
  // The walk stops after the field it decides on (the kind, or for a listed
  // area the path) came short, never by comparing offsets with the size.
  char bytes[kPathOffset + kPathWidth];
  for (uint64_t start = 0;; start += kAreaRecordSize) {
    size_t got = ReadAt(data, start, bytes, sizeof bytes);
    if (got < kKindOffset + 2) break;
    record.AreaKind = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<unsigned char>(bytes[kKindOffset]) |
                              static_cast<unsigned char>(bytes[kKindOffset + 1]) << 8));
    if (record.AreaKind == 1 && !includeKindOne) continue;

    record.AreaName = FixedField(UpToZero(bytes + kNameOffset, kAreaNameWidth), kAreaNameWidth);
    std::string_view listPath = UpToZero(bytes + kPathOffset, kPathWidth);
    if (listPath.size() == kPathWidth) Raise(kIllegalFunctionCall);  // no zero byte in the field
    record.ListPath.assign(listPath);
    if (got < sizeof bytes) break;
    perArea(record);
    ++areasProcessed;
  }
}

}  // namespace zv
