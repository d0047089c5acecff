// The copy of an arbitrary file list into the listing. The first input byte
// chooses LONG or SHORT, a listing file or /dev/null, and how many bytes each
// system read delivers; the rest is the file list.
#include <string>

#include "base/run_error.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "listing/listing_writer.h"

using namespace zv;
using namespace zv::fuzz;

namespace {

bool IsContinuation(const std::string& line) {
  return line.size() >= 2 && line[0] == ' ' && line[1] == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workplace workplace;
  if (size == 0) return 0;
  bool longMode = data[0] & 1;
  bool toFile = data[0] & 2;
  g_readLimit = (data[0] >> 2) % 17;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Workplace::WriteFile("files.lst", data + 1, size - 1);

  std::string expected;
  int64_t entries = 0;
  for (const std::string& line : ExpectedLines(bytes)) {
    bool entry = !IsContinuation(line);
    if (longMode || entry) expected += line + "\r\n";
    entries += entry;
  }

  const char* listingPath = toFile ? "listing.txt" : "/dev/null";
  ListingWriter listing =
      OpenListing(listingPath, longMode ? DescriptionMode::Long : DescriptionMode::Short);
  try {
    CopyFileList(listing, "files.lst");
  } catch (const RunError& error) {
    // Only a line past the text limit may fail.
    Check(error.Number == kIllegalFunctionCall && bytes.size() > kMaxTextLength,
          "the copy raised an unexpected error");
    Workplace::Reset();
    return 0;
  }
  Check(listing.TotalFiles == entries, "TotalFiles is not the number of entry lines");
  // The listing, and for a regular file the descriptors that keep its locks
  // (on the file, and on its name).
  Check(g_openDescriptors == (toFile ? 3 : 1), "the file list is still open after its copy");
  CloseAllFiles();
  if (toFile)
    Check(Workplace::ReadFile(listingPath) == expected, "the listing differs from the list");
  Workplace::Reset();
  return 0;
}
