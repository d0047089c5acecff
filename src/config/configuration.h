// zorvane.cfg: nine lines whose meaning is their position.
#pragma once

#include <optional>
#include <string>

#include "files/file_table.h"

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
  // Line 9 when it is neither LONG nor SHORT: the run ends by the
  // description-mode ending, --check reports it.
  std::optional<std::string> BadModeLine;
  // Line 7 as read, for --check: a byte that does not show turns YES into NO.
  std::string KindOneLine;
};

// Reads zorvane.cfg from the current directory, and closes it again, or ends
// the run through the configuration-missing exit or the general exit (which
// the caller must arm). A bad line 9 is handed back, not judged here. With
// notes given, the line reader's notes on the file go there, also when the
// reading fails.
Configuration ReadConfiguration(ReadingNotes* notes = nullptr);

}  // namespace zv
