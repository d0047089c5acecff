// The progress rows 5 to 7 while the listing is written.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/configuration.h"

namespace zv {

void ShowArea(std::string_view areaName, std::string_view listPath, int64_t areasProcessed,
              DescriptionMode mode);
void ShowFileCount(int64_t totalFiles);
// ShowFileCount for each total from first to last, in that order.
void ShowFileCounts(int64_t first, int64_t last);

}  // namespace zv
