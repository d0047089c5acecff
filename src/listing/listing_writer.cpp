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

// Copied lines that stand in the read buffer one after another, each with
// its CR LF, and how many of them are entry lines.
struct VerbatimRun {
  const char* Start = nullptr;
  const char* End = nullptr;
  int64_t Entries = 0;
};

void WriteRun(ListingWriter& listing, VerbatimRun& run) {
  if (run.Start == run.End) return;
  WriteText(*listing.Out, {run.Start, static_cast<size_t>(run.End - run.Start)});
  if (listing.Page) AddPageLines(*listing.Page, run.Start, run.End);
  if (run.Entries > 0) {
    ShowFileCounts(listing.TotalFiles + 1, listing.TotalFiles + run.Entries);
    listing.TotalFiles += run.Entries;
  }
  run = VerbatimRun{};
}

// Takes a line from the read buffer into the run when its CR LF follows it
// there: a line ended by a CR alone gets its LF from WriteLine instead. A
// line that does not continue the run starts a new one.
bool TakeIntoRun(ListingWriter& listing, VerbatimRun& run, std::string_view line, bool entry) {
  const char* end = line.data() + line.size();
  if (end[1] != '\n') return false;
  if (line.data() != run.End) {
    WriteRun(listing, run);
    run.Start = line.data();
  }
  run.End = end + 2;
  run.Entries += entry;
  return true;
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
  WriteLine(out, kDoubleRule);
  WriteLine(out, "");
  WriteText(out, texts::kAreaHead);
  WriteLine(out, areaName);
  if (listing.Page) StartPageArea(*listing.Page, areaName);
  ShowArea(areaName, listPath, areasProcessed, listing.Mode);
  WriteLine(out, kSingleRule);
  CopyFileList(listing, listPath);
  if (listing.Page) EndPageArea(*listing.Page);
}

void CopyFileList(ListingWriter& listing, std::string_view listPath) {
  File& list = OpenFileList(listPath);
  File& out = *listing.Out;
  bool longMode = listing.Mode == DescriptionMode::Long;
  std::string spill;
  // The verbatim-run copy (see the header), the other lines one by one.
  VerbatimRun run;
  for (;;) {
    std::string_view line;
    bool buffered = NextBufferedLine(list, line);
    if (!buffered) {
      WriteRun(listing, run);  // before the buffer is read again
      if (AtEnd(list)) break;
      line = ReadLineView(list, spill);
    }
    bool entry = !IsContinuationLine(line);
    if (!longMode && !entry) {
      WriteRun(listing, run);  // the run ends where a line is left out
      continue;
    }
    if (buffered && TakeIntoRun(listing, run, line, entry)) continue;
    WriteRun(listing, run);
    WriteLine(out, line);
    if (listing.Page) AddPageLine(*listing.Page, line);
    if (entry) ShowFileCount(++listing.TotalFiles);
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
