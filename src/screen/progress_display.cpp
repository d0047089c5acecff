#include "screen/progress_display.h"

#include <string>

#include "runtime/console.h"
#include "runtime/text.h"

namespace zv {

void ShowArea(std::string_view areaName, std::string_view listPath, int64_t areasProcessed,
              DescriptionMode mode) {
  Locate(5, 1);
  SetColour(15);
  Print("Processing file area: ", true);
  SetColour(11);
  Locate(5, 23);
  Print(areaName, true);

  Locate(6, 1);
  SetColour(15);
  Print("Processing file list: ", true);
  SetColour(9);
  Locate(6, 23);
  // One text: a path of 40 characters or more does not fit after column 22
  // and so starts on row 7, and the spaces erase a shorter older path.
  std::string shownPath(listPath);
  shownPath.append(19, ' ');
  Print(shownPath, true);

  Locate(7, 4);
  SetColour(15);
  Print("# Areas processed:", true);
  Locate(7, 22);
  SetColour(10);
  Print(NumberText(areasProcessed), true);
  Locate(7, 49);
  SetColour(15);
  Print("File Desc:", true);
  Locate(7, 60);
  SetColour(13);
  Print(mode == DescriptionMode::Long ? "Long" : "Short", true);
}

void ShowFileCount(int64_t totalFiles) {
  // Shown once per entry line: the count's text is raised in place.
  static CountText count;
  PrintLabelled(7, 28, 15, "Total files:", 12, CountTextOf(count, totalFiles));
}

}  // namespace zv
