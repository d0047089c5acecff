// The text line reader over arbitrary bytes. The first input byte sets how
// many bytes each system read delivers and whether the reader gathers its
// notes (then checked against the bytes); the rest is the file.
#include <algorithm>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "base/text.h"
#include "fuzz_support.h"

using namespace zv;
using namespace zv::fuzz;

namespace {

void CheckLine(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    Check(line[i] != '\0', "a line holds a zero byte");
    Check(line[i] != '\x1a', "a line holds a Ctrl-Z");
    // A CR stays in a line only right after a line feed of that line.
    Check(line[i] != '\r' || (i > 0 && line[i - 1] == '\n'),
          "a line holds a CR that should end it");
  }
}

// The notes a reader must give for the file's bytes and the lines it read.
void CheckNotes(const ReadingNotes& notes, std::string_view bytes,
                const std::vector<std::string>& lines) {
  size_t ctrlZ = bytes.find('\x1a');
  std::string_view text = bytes.substr(0, ctrlZ);
  uint64_t lineFeeds = 0;
  for (const std::string& line : lines) {
    lineFeeds += static_cast<uint64_t>(std::count(line.begin(), line.end(), '\n'));
  }
  Check(notes.LineFeedsInLines == lineFeeds, "LF bytes in lines miscounted");
  Check(notes.ZeroBytesDropped == static_cast<uint64_t>(std::count(text.begin(), text.end(), '\0')),
        "zero bytes miscounted");
  Check(notes.EndedAtCtrlZ == (ctrlZ != std::string_view::npos), "a Ctrl-Z end not noted");
  if (notes.EndedAtCtrlZ) {
    Check(notes.CtrlZOffset == ctrlZ, "the Ctrl-Z's offset is wrong");
    Check(notes.BytesAfterCtrlZ == bytes.size() - ctrlZ - 1, "the bytes after a Ctrl-Z miscounted");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workplace workplace;
  if (size == 0) return 0;
  g_readLimit = data[0] % 17;
  bool withNotes = (data[0] / 17) % 2 == 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Workplace::WriteFile("lines.txt", data + 1, size - 1);

  std::vector<std::string> expected = ExpectedLines(bytes);
  File& file = OpenTextForReading("lines.txt", kFileListRole);
  file.Notes.Wanted = withNotes;
  std::string line;
  size_t lines = 0, total = 0;
  while (!AtEnd(file)) {
    try {
      ReadLine(file, line);
    } catch (const RunError& error) {
      // Only a line past the text limit may fail.
      Check(error.Number == kIllegalFunctionCall && bytes.size() > kMaxTextLength,
            "ReadLine raised before the end");
      Workplace::Reset();
      return 0;
    }
    CheckLine(line);
    total += line.size();
    Check(total <= bytes.size(), "the lines hold more bytes than the file");
    Check(lines < expected.size(), "more lines than the file holds");
    Check(line == expected[lines], "a line differs from the reading rules");
    ++lines;
  }
  Check(lines == expected.size(), "fewer lines than the file holds");
  Check(AtEnd(file), "AtEnd changed its mind");
  if (withNotes) CheckNotes(file.Notes, bytes, expected);
  try {
    ReadLine(file, line);
    Fail("ReadLine at the end returned a line");
  } catch (const RunError& error) {
    Check(error.Number == kInputPastEnd, "ReadLine at the end raised the wrong error");
  }
  CloseFile(file);
  Workplace::Reset();
  return 0;
}
