// The ALLFILES listing: header, one section per listed area, footer.
//
// The verbatim-run copy, a speed case described here once. A file list's
// lines that stand whole in the read buffer, each ended by CR LF, go to the
// listing as they stand there: the line reader hands them back without a
// copy (NextBufferedLine), one after another, and a run of them goes to the
// text writer in one write behind what waits in its buffer (WriteText of a
// large text, one Env::WritePair call), with its entry lines counted on the
// screen once the run is written (ShowFileCounts).
// Simple form: each line read by ReadLineView and written by WriteLine,
// with ShowFileCount for each entry; the lines that do not fit a run still go
// this way. Oracle: fuzz/fuzz_file_list.cpp compares the copy with the lines
// split byte by byte, and the run tests compare whole listings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "files/file_table.h"
#include "host/env.h"
#include "html/page_writer.h"

namespace zv {

struct ListingWriter {
  File* Out = nullptr;
  DescriptionMode Mode = DescriptionMode::Long;
  int64_t TotalFiles = 0;
  // The web page written beside the listing, in the same pass; none without --html.
  PageWriter* Page = nullptr;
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
