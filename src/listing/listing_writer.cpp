#include "listing/listing_writer.h"

#include <string>

#include "base/fixed_texts.h"
#include "base/text.h"
#include "errors/fatal.h"
#include "files/line_reader.h"
#include "files/text_writer.h"
#include "listing/entry_line.h"
#include "progress/progress_display.h"

namespace zv {
namespace {

const std::string kDoubleRule(texts::kRuleWidth, '=');
const std::string kSingleRule(texts::kRuleWidth, '-');
// What opens each area's section before its name, one text for every area.
const std::string kAreaOpening = kDoubleRule + "\r\n\r\n" + std::string(texts::kAreaHead);

// The rows of the entries counted since the last shown, as one copy of
// rows: in plain mode a row costs little more than its bytes that way.
void ShowNewCounts(const ListingWriter& listing, int64_t& shown) {
  if (listing.TotalFiles > shown) ShowFileCounts(shown + 1, listing.TotalFiles);
  shown = listing.TotalFiles;
}

// Only the opening of a file list belongs to the missing-list exit.
File& OpenFileList(std::string_view listPath) {
  ArmedExit missing(FatalExit::FileListMissing, listPath);
  return OpenTextForReading(listPath, kFileListRole);
}

}  // namespace

ListingWriter OpenListing(std::string_view listingPath, DescriptionMode mode) {
  return ListingWriter{&OpenTextForWriting(listingPath), mode, 0, nullptr};
}

void WriteHeader(ListingWriter& listing, std::string_view boardName, std::string_view boardInfo,
                 const ClockReading& now) {
  File& out = *listing.Out;
  WriteLine(out, "");
  WriteText(out, texts::kListingFor);
  WriteText(out, boardName);
  WriteText(out, " ");
  WriteLine(out, boardInfo);
  WriteLine(out, CurrentAsOf(now));
  WriteLine(out, "");
  WriteLine(out, texts::kCompiledBy);
}

void WriteAreaSection(ListingWriter& listing, std::string_view areaName, std::string_view listPath,
                      int64_t areasProcessed) {
  File& out = *listing.Out;
  WriteText(out, kAreaOpening);
  WriteLine(out, areaName);
  if (listing.Page) FeedArea(*listing.Page, areaName);
  ShowArea(areaName, listPath, areasProcessed, listing.Mode);
  WriteLine(out, kSingleRule);
  CopyFileList(listing, listPath);
  if (listing.Page) FeedAreaEnd(*listing.Page);
}

void CopyFileList(ListingWriter& listing, std::string_view listPath) {
  File& list = OpenFileList(listPath);
  File& out = *listing.Out;
  bool dropContinuations = listing.Mode == DescriptionMode::Short;
  std::string spill;
  // The verbatim-run copy (see the header), the other lines one by one.
  int64_t shown = listing.TotalFiles;
  bool inBlocks = true;  // after a line ended by a CR alone, the next is taken alone too
  AtEnd(list);  // reads the first block, so that the block copy takes a small list whole
  for (;;) {
    LineBlock block;
    if (inBlocks && TakeLines(list, dropContinuations, block)) {
      WriteText(out, block.Lines);
      if (listing.Page)
        FeedLines(*listing.Page, block.Lines.data(), block.Lines.data() + block.Lines.size());
      listing.TotalFiles += block.Entries;
      continue;
    }
    std::string_view line;
    if (NextBufferedLine(list, line)) {
      inBlocks = line.data()[line.size() + 1] == '\n';
    } else {
      ShowNewCounts(listing, shown);
      if (AtEnd(list)) break;
      line = ReadLineView(list, spill);
      inBlocks = true;
    }
    bool entry = !IsContinuationLine(line);
    if (!dropContinuations || entry) {
      WriteLine(out, line);
      if (listing.Page) FeedLine(*listing.Page, line);
    }
    if (entry) ++listing.TotalFiles;
  }
  CloseFile(list);
}

int64_t CountEntries(std::string_view listPath, ListReading& reading) {
  File& list = OpenTextForReading(listPath, kFileListRole);
  list.Notes.Wanted = true;
  reading.Identity = list.Identity;
  reading.HostPath = list.HostPath;
  int64_t entries = 0;
  std::string spill;
  try {
    while (!AtEnd(list)) {
      LineBlock block;
      if (TakeLines(list, false, block)) {
        entries += block.Entries;
        continue;
      }
      if (!IsContinuationLine(ReadLineView(list, spill))) ++entries;
    }
  } catch (const RunError&) {
    reading.Notes = list.Notes;
    CloseFile(list);
    throw;
  }
  reading.Notes = list.Notes;
  CloseFile(list);
  return entries;
}

void WriteFooter(ListingWriter& listing, int64_t areasProcessed, int64_t totalFiles,
                 std::string_view boardName, std::string_view boardInfo) {
  File& out = *listing.Out;
  WriteLine(out, kDoubleRule);
  WriteText(out, texts::kTotalAreas);
  WriteText(out, NumberText(areasProcessed));
  WriteText(out, texts::kFooterTotalFiles);
  WriteLine(out, NumberText(totalFiles));
  WriteText(out, boardName);
  WriteText(out, " * ");
  WriteLine(out, boardInfo);
  WriteLine(out, texts::kFooterStars);
  WriteLine(out, texts::kCompiledBy);
}

}  // namespace zv
