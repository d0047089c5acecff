// What --check foresees of the archiver's work with line 6, the archive
// path: the archiver maps it as the program maps its paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/env.h"

namespace zv {

// A file of the board that the archive may not be, with what it is to the
// run ("the file list "FILES\GAMES\FILES.LST"").
struct BoardFile {
  FileIdentity Identity;
  std::string Description;
};

// Why the archiver could not make the archive at archivePath and move the
// listing into it, one line each; none when it could.
std::vector<std::string> ArchivePathProblems(std::string_view archivePath,
                                             std::string_view listingPath,
                                             const std::vector<BoardFile>& boardFiles);

}  // namespace zv
