// farea.dat: the board's file areas, fixed 1280-byte records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_table.h"

namespace zv {

constexpr uint64_t kAreaRecordSize = 1280;
constexpr size_t kAreaNameWidth = 41;

struct FileAreaRecord {
  int16_t AreaKind = 0;
  std::string AreaName;  // always 41 characters
  std::string ListPath;  // 0 to 80 characters
};

struct FileAreaReader {
  File* Data = nullptr;
};

// Opens the area data file read-only, creating it empty when it is missing
// and its directory exists.
FileAreaReader OpenFileAreaReader(std::string_view areaDataPath);
void CloseFileAreaReader(FileAreaReader& reader);

// Before the listing is opened: every file list the walk will read is marked
// as one the listing may not be. Nothing raised here ends the run.
void ProtectFileLists(FileAreaReader& reader, bool includeKindOne);
// The list path of every area the walk will list, in record order, as far
// as the records can be read. Nothing raised here ends the run.
void ForEachListPath(FileAreaReader& reader, bool includeKindOne,
                     const std::function<void(const std::string&)>& perList);

// Runs the per-area work for every listed record in file order, counting
// each finished area in areasProcessed.
void WalkFileAreas(FileAreaReader& reader, bool includeKindOne, int64_t& areasProcessed,
                   const std::function<void(const FileAreaRecord&)>& perArea);

}  // namespace zv
