// The configuration reader over an arbitrary zorvane.cfg in the current
// directory. Its only ways out: a Configuration, a run-time error, an ending.
#include <string>

#include "base/run_error.h"
#include "base/text.h"
#include "config/configuration.h"
#include "fuzz_support.h"

using namespace zv;
using namespace zv::fuzz;

namespace {

constexpr std::string_view kAreaDataSuffix = "\\mwork\\farea.dat";

bool EndsWith(std::string_view text, std::string_view tail) {
  // The size test comes first: with a shorter text the unsigned subtraction would wrap and substr
  // would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workplace workplace;
  if (size == 0) return 0;
  // The first byte sets only the read limit, 0 to 16 (a byte of 20 gives 3); the file is what
  // follows it.
  g_readLimit = data[0] % 17;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Workplace::WriteFile("zorvane.cfg", data + 1, size - 1);
  // Made before the try, so that the normal path and both handlers are held to the same lines.
  std::vector<std::string> lines = ExpectedLines(bytes);

  try {
    Configuration config = ReadConfiguration();
    if (config.BadModeLine) DescriptionModeEnding(*config.BadModeLine);
    // This has to come before lines[8] is read below, which needs nine lines.
    Check(lines.size() >= 9, "a configuration of fewer than nine lines was accepted");
    std::string mode = UpperCase(lines[8]);
    Check(mode == "LONG" || mode == "SHORT", "line 9 was accepted as a description mode");
    Check((config.Mode == DescriptionMode::Long) == (mode == "LONG"),
          "the description mode is wrong");
    Check(EndsWith(config.AreaDataPath, kAreaDataSuffix), "the area data path lost its tail");
    Check(config.AreaDataPath == lines[0] + std::string(kAreaDataSuffix),
          "the area data path is wrong");
    Check(config.BoardName == lines[1] && config.BoardInfo == lines[3], "a board text is wrong");
    Check(config.ListingPath == lines[4] && config.ArchivePath == lines[5], "a path is wrong");
    // Any seventh line other than YES, in whatever letter case, must leave the switch off, an
    // empty one included.
    Check(config.IncludeKindOne == (UpperCase(lines[6]) == "YES"), "the kind-1 switch is wrong");
    Check(g_openDescriptors == 0, "zorvane.cfg is still open after reading it");
  } catch (const RunError& error) {
    // Too few lines; a line past the text limit.
    Check(error.Number == kInputPastEnd || error.Number == kIllegalFunctionCall,
          "an unexpected run-time error");
    // Checked one way only: running out of input implies fewer than nine lines, but a file with
    // too few lines may instead fail earlier with the other error, on a line past the limit.
    Check(error.Number != kInputPastEnd || lines.size() < 9,
          "a full configuration ran out of lines");
  } catch (const Ending& ending) {
    // Only the description-mode ending, which closes every file first.
    Check(ending.Status == 1, "an ending with the wrong status");
    Check(lines.size() >= 9, "an ending before nine lines were read");
    std::string mode = UpperCase(lines[8]);
    Check(mode != "LONG" && mode != "SHORT", "a good description mode ended the run");
    Check(g_openDescriptors == 0, "the ending left zorvane.cfg open");
  }
  Workplace::Reset();
  return 0;
}
