#include "progress/progress_display.h"

#include <string>

#include "base/fixed_texts.h"
#include "base/text.h"
#include "console/console.h"
#include "console/count_rows.h"

namespace zv {

namespace {

// Both rise by one at a time: their texts are raised in place.
CountText g_areaCount = CountWithLabel("");
CountText g_fileCount = CountWithLabel(texts::kTotalFiles);

}  // namespace

void ShowArea(std::string_view areaName, std::string_view listPath, int64_t areasProcessed,
              DescriptionMode mode) {
  // One text: a path of 40 characters or more does not fit after column 22
  // and so starts on row 7, and the spaces erase a shorter older path.
  static std::string shownPath;  // kept, so no area makes a new one
  CopyText(listPath, shownPath);
  shownPath.append(19, ' ');
  static_assert(IsPrintable(texts::kProcessingFileArea) &&
                IsPrintable(texts::kProcessingFileList) && IsPrintable(texts::kAreasProcessed) &&
                IsPrintable(texts::kFileDesc) && IsPrintable(texts::kLong) &&
                IsPrintable(texts::kShort));
  const PlacedLine lines[] = {
      {5, 1, 15, texts::kProcessingFileArea, true},
      {5, 23, 11, areaName},
      {6, 1, 15, texts::kProcessingFileList, true},
      {6, 23, 9, shownPath},
      {7, 4, 15, texts::kAreasProcessed, true},
      {7, 22, 10, CountTextOf(g_areaCount, areasProcessed), true},
      {7, 49, 15, texts::kFileDesc, true},
      {7, 60, 13, mode == DescriptionMode::Long ? texts::kLong : texts::kShort, true},
  };
  PrintPlacedLines(lines);
}

void ShowFileCount(int64_t totalFiles) { ShowFileCounts(totalFiles, totalFiles); }

void ShowFileCounts(int64_t first, int64_t last) {
  PrintCountRows(7, 28, 15, 12, g_fileCount, first, last);
}

}  // namespace zv
