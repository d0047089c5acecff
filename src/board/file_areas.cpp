#include "board/file_areas.h"

#include <cstring>

#include "runtime/run_error.h"
#include "runtime/text.h"

namespace zv {
namespace {

constexpr uint64_t kKindOffset = 4;
constexpr uint64_t kNameOffset = 6;
constexpr uint64_t kPathOffset = 209;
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
  // The walk stops only after a pass whose last read came short, never by
  // comparing offsets with the file's size.
  for (uint64_t start = 0;; start += kAreaRecordSize) {
    char kind[2];
    ReadAt(data, start + kKindOffset, kind, sizeof kind);
    record.AreaKind = static_cast<int16_t>(static_cast<uint16_t>(
        static_cast<unsigned char>(kind[0]) | static_cast<unsigned char>(kind[1]) << 8));
    if (record.AreaKind != 1 || includeKindOne) {
      char name[kAreaNameWidth];
      ReadAt(data, start + kNameOffset, name, sizeof name);
      record.AreaName = FixedField(UpToZero(name, sizeof name), kAreaNameWidth);

      char path[kPathWidth];
      ReadAt(data, start + kPathOffset, path, sizeof path);
      std::string_view listPath = UpToZero(path, sizeof path);
      if (listPath.size() == kPathWidth) Raise(kIllegalFunctionCall);  // no zero byte in the field
      record.ListPath.assign(listPath);

      if (!data.EndOfFile) {
        perArea(record);
        ++areasProcessed;
      }
    }
    if (data.EndOfFile) break;
  }
}

}  // namespace zv
