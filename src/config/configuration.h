// zorvane.cfg: nine lines whose meaning is their position.
#pragma once

#include <optional>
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
// ending. The general exit must be armed by the caller. With badModeLine
// given, a line 9 that is neither LONG nor SHORT is stored there instead of
// ending the run, and the reading goes on.
Configuration ReadConfiguration(std::optional<std::string>* badModeLine = nullptr);

}  // namespace zv
