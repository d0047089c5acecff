#include "app/run.h"

#include <cstdint>
#include <string>

#include "archive/archive_step.h"
#include "base/fixed_texts.h"
#include "board/file_areas.h"
#include "config/configuration.h"
#include "console/console.h"
#include "errors/ending.h"
#include "errors/fatal.h"
#include "files/file_table.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "host/env.h"
#include "html/page_feed.h"
#include "html/page_target.h"
#include "html/page_writer.h"
#include "listing/listing_writer.h"

namespace zv {
namespace {

void ShowBanner() {
  ClearScreen();
  SetColour(15);
  Print(texts::kBanner, true);
  SetColour(11);
  Print(texts::kTagline, true);
}

// The web page lives outside the run's frame: an ending taken from deep in
// the walk still finds it, to remove what was written of it.
PageWriter g_page;
PageFeed g_feed;  // its lines, marked up and written on a thread of their own

// One line for both failures when the archiver and the page failed.
std::string JoinedDiagnostic(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

void ShowClosingLines() {
  Locate(23, 3);
  SetColour(10);
  Print(texts::kDone, true);
  Locate(23, 12);
  SetColour(15);
  Print(texts::kThankYou, true);
}

}  // namespace

void RunZorvane(const char* pagePath) {
  ShowBanner();  // no exit armed: nothing here can fail

  ArmedExit general(FatalExit::General);  // to the end of the run
  Configuration config = ReadConfiguration();
  if (config.BadModeLine) DescriptionModeEnding(*config.BadModeLine);
  // Where the page goes is checked before anything is made or cut.
  if (pagePath) CheckPagePath(pagePath, config);

  // The area data file is opened first, so a run that cannot open it leaves
  // an existing listing untouched; an existing listing is compared with the
  // file lists the walk will read before it is cut, so that it can be none
  // of them.
  FileAreaReader areas = OpenFileAreaReader(config.AreaDataPath);
  if (PlanOutput(config.ListingPath)) ProtectFileLists(areas, config.IncludeKindOne);
  if (pagePath) CheckPageIsNoFileList(pagePath, areas, config.IncludeKindOne);
  ListingWriter listing = OpenListing(config.ListingPath, config.Mode);
  ClockReading now = TheEnv().ReadClock();
  WriteHeader(listing, config.BoardName, config.BoardInfo, now);
  if (pagePath) {
    StartPage(g_page, pagePath, config.BoardName, config.BoardInfo, now);
    StartPageFeed(g_feed, g_page);
    listing.Page = &g_feed;
  }

  int64_t areasProcessed = 0;
  WalkFileAreas(areas, config.IncludeKindOne, areasProcessed, [&](const FileAreaRecord& area) {
    WriteAreaSection(listing, area.AreaName, area.ListPath, areasProcessed);
  });
  CloseFileAreaReader(areas);
  WriteFooter(listing, areasProcessed, listing.TotalFiles, config.BoardName, config.BoardInfo);
  if (listing.Page) {
    FinishPageFeed(g_feed);
    EndPage(g_page, areasProcessed, listing.TotalFiles, config.BoardName, config.BoardInfo);
  }
  CloseAllFiles();  // the listing is complete on disk from here on
  // The page takes its place only now, whole; a page that failed leaves the
  // old one, and the run goes on as it would without it.
  std::string pageFailure;
  if (listing.Page && !PublishPage(g_page.Page)) pageFailure = PageFailure(g_page);

  // The listing stays locked while the archiver reads and moves it.
  ArchiveOutcome archived = RunArchiveStep(config.ArchivePath, config.ListingPath);
  ReleaseWriteLocks();

  ShowClosingLines();
  CloseAllFiles();
  if (!archived.Succeeded || !pageFailure.empty()) {
    FinishRun(kStatusArchiveFailed,
              JoinedDiagnostic(archived.Succeeded ? "" : archived.Diagnostic, pageFailure));
  }
  FinishRun(kStatusSuccess, {});
}

}  // namespace zv
