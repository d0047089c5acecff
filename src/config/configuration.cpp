#include "config/configuration.h"

#include <string>

#include "base/diagnostics.h"
#include "base/run_error.h"
#include "base/text.h"
#include "errors/fatal.h"
#include "files/line_reader.h"

namespace zv {
namespace {

constexpr std::string_view kConfigurationName = "zorvane.cfg";
constexpr char kCtrlZ = 0x1A;

File& OpenConfiguration() {
  ArmedExit missing(FatalExit::ConfigurationMissing);
  return OpenTextForReading(kConfigurationName, kConfigurationRole);
}

// Why the file held only `lines` lines, for a newcomer to read.
std::string EndedEarly(const File& file, int lines, LineFeeds lineFeeds) {
  bool atCtrlZ = file.Position < file.Length && file.Buffer[file.Position] == kCtrlZ;
  return ConfigurationEndedEarly(lines, atCtrlZ, lineFeeds);
}

// A line feed in a line is one alone when no CR stands beside it (lines that
// end with LF alone are one long line to this reader); one right before a CR
// joins the line after it to this one.
LineFeeds LineFeedsIn(const std::string& line) {
  LineFeeds found = LineFeeds::None;
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) {
    bool crBefore = at > 0 && line[at - 1] == '\r';
    bool crAfter = at + 1 < line.size() && line[at + 1] == '\r';
    if (!crBefore && !crAfter) return LineFeeds::Alone;
    if (crAfter) found = LineFeeds::BeforeCarriageReturn;
  }
  return found;
}

// Reads the configuration line by line, remembering enough to say why a file
// that ends too early does so.
struct ConfigurationReader {
  File& In;
  ReadingNotes* Notes;
  int LinesRead = 0;
  LineFeeds LastLineFeeds = LineFeeds::None;  // in the last line read

  void Next(std::string& line) {
    if (Notes) In.Notes.Wanted = true;
    bool atEnd = AtEnd(In);
    // Handed on before anything can fail, so a failing read keeps them.
    if (Notes) *Notes = In.Notes;
    if (atEnd) Raise(kInputPastEnd, EndedEarly(In, LinesRead, LastLineFeeds));
    try {
      ReadLine(In, line);
      if (Notes) *Notes = In.Notes;
    } catch (RunError& error) {
      if (Notes) *Notes = In.Notes;
      if (error.Number == kIllegalFunctionCall)
        error.Diagnostic = ConfigurationLineTooLong(LinesRead + 1);
      throw;
    }
    ++LinesRead;
    LastLineFeeds = LineFeedsIn(line);
  }
};

std::string AreaDataPathOf(std::string_view line1) {
  try {
    return JoinText(line1, "\\mwork\\farea.dat");
  } catch (RunError& error) {
    error.Diagnostic = ConfigurationLineTooLong(1);
    throw;
  }
}

}  // namespace

Configuration ReadConfiguration(ReadingNotes* notes) {
  Configuration config;
  std::string line;
  ConfigurationReader reader{OpenConfiguration(), notes};  // the general exit from here on

  reader.Next(line);
  config.AreaDataPath = AreaDataPathOf(line);
  reader.Next(config.BoardName);
  reader.Next(line);  // not used
  reader.Next(config.BoardInfo);
  reader.Next(config.ListingPath);
  reader.Next(config.ArchivePath);

  // Each switch is judged as soon as its line is read; any other text for
  // line 7 leaves kind-1 areas out.
  reader.Next(config.KindOneLine);
  std::string kindOne = UpperCase(config.KindOneLine);
  if (kindOne == "YES") config.IncludeKindOne = true;
  if (kindOne == "NO") config.IncludeKindOne = false;

  reader.Next(line);  // not used
  reader.Next(line);
  std::string mode = UpperCase(line);
  if (mode == "LONG") {
    config.Mode = DescriptionMode::Long;
  } else if (mode == "SHORT") {
    config.Mode = DescriptionMode::Short;
  } else {
    config.BadModeLine = line;
  }
  CloseFile(reader.In);
  return config;
}

}  // namespace zv
