#include "config/configuration.h"

#include "errors/fatal.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace zv {

Configuration ReadConfiguration() {
  Configuration config;
  std::string line;
  ArmExit(FatalExit::A);
  File& file = OpenTextForReading("zorvane.cfg");
  ArmExit(FatalExit::B);

  ReadLine(file, line);
  config.AreaDataPath = JoinText(line, "\\mwork\\farea.dat");
  ReadLine(file, config.BoardName);
  ReadLine(file, line);  // not used
  ReadLine(file, config.BoardInfo);
  ReadLine(file, config.ListingPath);
  ReadLine(file, config.ArchivePath);

  // Each switch is judged as soon as its line is read; any other text for
  // line 7 leaves kind-1 areas out.
  ReadLine(file, line);
  std::string kindOne = UpperCase(line);
  if (kindOne == "YES") config.IncludeKindOne = true;
  if (kindOne == "NO") config.IncludeKindOne = false;

  ReadLine(file, line);  // not used
  ReadLine(file, line);
  std::string mode = UpperCase(line);
  if (mode == "LONG") {
    config.Mode = DescriptionMode::Long;
  } else if (mode == "SHORT") {
    config.Mode = DescriptionMode::Short;
  } else {
    DescriptionModeEnding();  // the file is closed by the end of the program
  }
  CloseFile(file);
  return config;
}

}  // namespace zv
