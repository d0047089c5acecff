// The entry rule: a line of a file list whose first two characters are both
// spaces continues the description above it; every other line, an empty one
// included, is an entry line and counts as one file.
#pragma once

#include <string_view>

namespace zv {

inline bool IsContinuationLine(std::string_view line) {
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

}  // namespace zv
