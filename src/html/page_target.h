// Where the web page may go, checked before the run changes anything: its
// directory is there and writable, and the path is no directory, device or
// other odd file, and none of the files of the run (the configuration, the
// area data file, the listing, the archive, a file list the walk reads).
#pragma once

#include <string_view>

#include "board/file_areas.h"
#include "config/configuration.h"

namespace zv {

// Before the area data file is opened; raises what is wrong.
void CheckPagePath(std::string_view pagePath, const Configuration& config);
// Before the listing is opened: the page is none of the file lists.
void CheckPageIsNoFileList(std::string_view pagePath, FileAreaReader& areas, bool includeKindOne);

}  // namespace zv
