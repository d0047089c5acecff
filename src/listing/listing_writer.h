// The ALLFILES listing: header, one section per listed area, footer.
//
// The verbatim-run copy, a speed case described here once. A file list's
// lines that stand whole in the read buffer, each ended by CR LF with no lone
// LF, go to the listing as they stand there: the line reader finds them a
// block of bytes at a time and hands back as many as follow one another
// (TakeLines; in SHORT mode it leaves the continuation lines out and moves
// the entry lines together in the buffer), and each run goes to the text
// writer in one write (WriteText; a large one behind what waits in its
// buffer, one Env::WritePair call). The
// entry lines are counted at once and shown before the buffer is read again,
// the rows of a whole buffer in one ShowFileCounts.
// Simple form: each line read by ReadLineView and written by WriteLine,
// with ShowFileCount for each entry; the lines that do not fit a run still go
// this way (their counts shown with the rest). Oracles: fuzz/fuzz_file_list.cpp
// compares the copy with the lines split byte by byte,
// tests/unit/line_scan_test.cpp the block scan with the lines taken one by
// one, and the run tests compare whole listings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "files/file_table.h"
#include "host/env.h"
#include "html/page_feed.h"

namespace zv {

struct ListingWriter {
  File* Out = nullptr;
  DescriptionMode Mode = DescriptionMode::Long;
  int64_t TotalFiles = 0;
  // The web page written beside the listing, in the same pass; none without --html.
  PageFeed* Page = nullptr;
};

// What counting a file list learns of it besides the count.
struct ListReading {
  ReadingNotes Notes;  // the line reader's, also when the reading failed
  FileIdentity Identity;
  std::string HostPath;
};

ListingWriter OpenListing(std::string_view listingPath, DescriptionMode mode);
void WriteHeader(ListingWriter& listing, std::string_view boardName, std::string_view boardInfo,
                 const ClockReading& now);
// The section's head lines around the area's progress rows, then its file list.
void WriteAreaSection(ListingWriter& listing, std::string_view areaName, std::string_view listPath,
                      int64_t areasProcessed);
void CopyFileList(ListingWriter& listing, std::string_view listPath);
// The entry lines of a file list, counted as CopyFileList counts them; the
// list is read and closed again, nothing is written.
int64_t CountEntries(std::string_view listPath, ListReading& reading);
void WriteFooter(ListingWriter& listing, int64_t areasProcessed, int64_t totalFiles,
                 std::string_view boardName, std::string_view boardInfo);

}  // namespace zv
