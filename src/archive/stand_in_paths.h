// Where the pkzip stand-in finds the paths it is given: by the program's own
// rules (backslashes, drive letters, the case rule), so that every listing
// the program wrote is found.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The archive: ".ZIP" added when its last component has no dot, then looked
// up as the listing is; a new archive keeps the spelling it was given.
std::string StandInArchivePath(std::string_view archive);
// A file to be archived, looked up as the listing is.
std::string StandInFilePath(std::string_view file);

}  // namespace zv
