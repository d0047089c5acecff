// The walk of the area records over an arbitrary farea.dat. The first input
// byte sets the kind-1 switch and how many bytes each positioned read
// delivers; the rest is the file.
#include <cstring>
#include <string>

#include "base/run_error.h"
#include "board/file_areas.h"
#include "fuzz_support.h"

using namespace zv;
using namespace zv::fuzz;

namespace {

constexpr size_t kRecordSize = 1280;
constexpr size_t kKindOffset = 4, kNameOffset = 6, kPathOffset = 209, kPathWidth = 81;

struct Listed {
  std::string Name, Path;
  size_t PathFieldEnd;  // file offset just past the record's path field
};

// The records the walk must hand on, by the rules of the record layout;
// raisesAtEnd tells that the walk stops on a path field without a zero byte.
std::vector<Listed> ExpectedAreas(std::string_view file, bool includeKindOne, bool& raisesAtEnd) {
  std::vector<Listed> areas;
  raisesAtEnd = false;
  for (size_t start = 0;; start += kRecordSize) {
    if (start + kKindOffset + 2 > file.size()) break;  // the kind read came short
    auto kind = static_cast<uint16_t>(static_cast<uint8_t>(file[start + kKindOffset]) |
                                      static_cast<uint8_t>(file[start + kKindOffset + 1]) << 8);
    if (kind == 1 && !includeKindOne) continue;
    size_t pathEnd = start + kPathOffset + kPathWidth;
    if (pathEnd > file.size()) break;  // the path read came short
    std::string_view path = file.substr(start + kPathOffset, kPathWidth);
    size_t zero = path.find('\0');
    if (zero == std::string_view::npos) {
      raisesAtEnd = true;
      break;
    }
    std::string_view field = file.substr(start + kNameOffset, 41);
    std::string name(field.substr(0, field.find('\0')));
    name.resize(41, ' ');
    areas.push_back({name, std::string(path.substr(0, zero)), pathEnd});
  }
  return areas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workplace workplace;
  if (size == 0) return 0;
  bool includeKindOne = data[0] & 1;
  g_readLimit = (data[0] >> 1) % 97;
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  Workplace::WriteFile("farea.dat", data + 1, size - 1);

  bool raisesAtEnd;
  std::vector<Listed> expected = ExpectedAreas(file, includeKindOne, raisesAtEnd);
  FileAreaReader reader = OpenFileAreaReader("farea.dat");
  int64_t areasProcessed = 0;
  size_t seen = 0;
  bool raised = false;
  try {
    WalkFileAreas(reader, includeKindOne, areasProcessed, [&](const FileAreaRecord& area) {
      Check(area.AreaName.size() == 41, "AreaName is not 41 characters");
      Check(area.ListPath.size() <= 80, "ListPath is longer than 80 characters");
      Check(area.ListPath.find('\0') == std::string::npos, "ListPath holds a zero byte");
      Check(!includeKindOne ? area.AreaKind != 1 : true, "a kind-1 area was listed");
      Check(areasProcessed == static_cast<int64_t>(seen), "AreasProcessed is not the areas before");
      Check(seen < expected.size(), "the walk listed too many areas");
      Check(expected[seen].PathFieldEnd <= file.size(), "a listed path field lies past the end");
      Check(area.AreaName == expected[seen].Name, "AreaName is wrong");
      Check(area.ListPath == expected[seen].Path, "ListPath is wrong");
      ++seen;
    });
  } catch (const RunError& error) {
    Check(error.Number == kIllegalFunctionCall, "the walk raised an unexpected error");
    raised = true;
  }
  Check(raised == raisesAtEnd, "the walk raised where it should not, or did not where it should");
  Check(seen == expected.size(), "the walk listed too few areas");
  Check(areasProcessed == static_cast<int64_t>(seen), "AreasProcessed is not the areas listed");
  CloseFileAreaReader(reader);
  Workplace::Reset();
  return 0;
}
