#include "progress/progress_display.h"

#include <string>

#include "base/fixed_texts.h"
#include "base/text.h"
#include "console/console.h"
#include "console/count_rows.h"

namespace zv {

void ShowArea(std::string_view areaName, std::string_view listPath, int64_t areasProcessed,
              DescriptionMode mode) {
  Locate(5, 1);
  SetColour(15);
  Print(texts::kProcessingFileArea, true);
  SetColour(11);
  Locate(5, 23);
  Print(areaName, true);

  Locate(6, 1);
  SetColour(15);
  Print(texts::kProcessingFileList, true);
  SetColour(9);
  Locate(6, 23);
  // One text: a path of 40 characters or more does not fit after column 22
  // and so starts on row 7, and the spaces erase a shorter older path.
  static std::string shownPath;  // kept, so no area makes a new one
  shownPath.assign(listPath).append(19, ' ');
  Print(shownPath, true);

  Locate(7, 4);
  SetColour(15);
  Print(texts::kAreasProcessed, true);
  Locate(7, 22);
  SetColour(10);
  Print(NumberText(areasProcessed), true);
  Locate(7, 49);
  SetColour(15);
  Print(texts::kFileDesc, true);
  Locate(7, 60);
  SetColour(13);
  Print(mode == DescriptionMode::Long ? texts::kLong : texts::kShort, true);
}

namespace {

// Shown once per entry line: the count's text is raised in place.
CountText g_fileCount = CountWithLabel(texts::kTotalFiles);

}  // namespace

void ShowFileCount(int64_t totalFiles) { ShowFileCounts(totalFiles, totalFiles); }

void ShowFileCounts(int64_t first, int64_t last) {
  PrintCountRows(7, 28, 15, 12, g_fileCount, first, last);
}

}  // namespace zv
