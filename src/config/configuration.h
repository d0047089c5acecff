// zorvane.cfg: nine lines whose meaning is their position.
#pragma once

#include <string>

namespace zv {

enum class DescriptionMode { Long, Short };

struct Configuration {
  std::string AreaDataPath;
  std::string BoardName;
  std::string BoardInfo;
  std::string ListingPath;
  std::string ArchivePath;
  bool IncludeKindOne = false;
  DescriptionMode Mode = DescriptionMode::Long;
};

// Reads zorvane.cfg from the current directory, or ends the run through
// the configuration-missing exit, the general exit or the description-mode
// ending. The general exit must be armed by the caller.
Configuration ReadConfiguration();

}  // namespace zv
