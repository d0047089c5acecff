// The listing as a web page, written as its lines stream by: the head with
// its style and script, a heading from the board's name, one section per
// area with its copied lines in a preformatted block, a table of contents
// and the totals. Memory stays bounded: the table of contents can only be
// written once every area's entries are counted, so it is held back (in a
// file with no name once it outgrows its buffer) and written after the
// sections; the style shows it above them, and the script moves it there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/env.h"
#include "html/page_file.h"
#include "html/page_markup.h"

namespace zv {

struct PageWriter {
  PageFile Page;
  PageFile Contents;  // the table of contents, held back
  SgrState Colour;
  int64_t Area = 0;         // the number of the area being written, from 1
  int64_t AreaEntries = 0;  // its entry lines so far
  bool EntryOpen = false;   // an entry's span is open
  std::string AreaHeading;
};

// Opens the page's temporary file and writes the head and the heading.
void StartPage(PageWriter& page, std::string_view path, std::string_view boardName,
               std::string_view boardInfo, const ClockReading& now);
void StartPageArea(PageWriter& page, std::string_view areaName);
// Copied lines, each ended by CR LF, one after another.
void AddPageLines(PageWriter& page, const char* start, const char* end);
void AddPageLine(PageWriter& page, std::string_view line);
void EndPageArea(PageWriter& page);
// The table of contents, the totals and the script.
void EndPage(PageWriter& page, int64_t areasProcessed, int64_t totalFiles,
             std::string_view boardName, std::string_view boardInfo);

// What went wrong with the page, in words; empty while all is well.
const std::string& PageFailure(const PageWriter& page);

}  // namespace zv
