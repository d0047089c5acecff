#include "html/page_writer.h"

#include <algorithm>
#include <cstring>

#include "base/fixed_texts.h"
#include "base/text.h"
#include "html/page_assets.h"
#include "listing/entry_line.h"

namespace zv {
namespace {

constexpr std::string_view kEntryStart = "<span>";
// Continuation lines before the first entry line of a list: shown with
// the entries, counted as none.
constexpr std::string_view kLooseStart = "<span class=\"c\">";
constexpr std::string_view kEntryEnd = "</span>";

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

std::string AreaAnchor(int64_t area) { return "area-" + std::to_string(area); }

// The area's name without the spaces that fill its field; a blank one by
// its number, so that every heading says something.
std::string AreaHeading(std::string_view areaName, int64_t area) {
  size_t end = areaName.find_last_not_of(' ');
  if (end == std::string_view::npos) return "Area " + std::to_string(area);
  return PageText(areaName.substr(0, end + 1));
}

std::string ListingTitle(std::string_view boardName, std::string_view boardInfo) {
  std::string title(texts::kListingFor);
  title += boardName;
  title += ' ';
  title += boardInfo;
  return PageText(title);
}

void CloseEntry(PageWriter& page) {
  if (!page.EntryOpen) return;
  PageWrite(page.Page, kEntryEnd);
  page.EntryOpen = false;
}

}  // namespace

void StartPage(PageWriter& page, std::string_view path, std::string_view boardName,
               std::string_view boardInfo, const ClockReading& now) {
  CreatePageFile(page.Page, path);
  page.Contents.SpillOf = &page.Page;
  std::string title = ListingTitle(boardName, boardInfo);
  PageFile& out = page.Page;
  PageWrite(out, kPageHeadStart);
  PageWrite(out, "<title>");
  PageWrite(out, title);
  PageWrite(out, "</title>\n<style>\n");
  PageWrite(out, kPageStyle);
  PageWrite(out, "</style>\n</head>\n<body>\n");
  PageWrite(out, "<a class=\"skip\" href=\"#listing\">Skip to the file areas</a>\n<header>\n<h1>");
  PageWrite(out, title);
  PageWrite(out, "</h1>\n<p>");
  PageWrite(out, CurrentAsOf(now));
  PageWrite(out, "</p>\n<p>");
  PageWrite(out, texts::kCompiledBy);
  PageWrite(out, "</p>\n");
  PageWrite(out, kPageFilterForm);
  PageWrite(out, "</header>\n<div class=\"page\">\n<main id=\"listing\">\n");
}

void StartPageArea(PageWriter& page, std::string_view areaName) {
  ++page.Area;
  page.AreaEntries = 0;
  page.Colour = SgrState{};  // each file list is a text of its own
  page.AreaHeading = AreaHeading(areaName, page.Area);
  std::string anchor = AreaAnchor(page.Area);
  PageFile& out = page.Page;
  PageWrite(out, "<section aria-labelledby=\"");
  PageWrite(out, anchor);
  PageWrite(out, "\">\n<h2 id=\"");
  PageWrite(out, anchor);
  PageWrite(out, "\">");
  PageWrite(out, page.AreaHeading);
  PageWrite(out, "</h2>\n<pre>");
}

// The room a line takes beyond its markup: the span of an entry closed and
// the next one opened.
constexpr size_t kEntryRoom = kEntryEnd.size() + kLooseStart.size() + 1;

// Where an entry line starts a new entry; continuation lines join the one
// open (or, before the first entry line, one of their own).
char* StartLine(PageWriter& page, bool entry, char* out) {
  if (entry && page.EntryOpen) out = Put(out, kEntryEnd);
  if (entry || !page.EntryOpen) out = Put(out, entry ? kEntryStart : kLooseStart);
  page.EntryOpen = true;
  page.AreaEntries += entry;
  return out;
}

void AddPageLine(PageWriter& page, std::string_view line) {
  char* out = PageRoom(page.Page, PageRoomFor(line.size()) + kEntryRoom);
  out = StartLine(page, !IsContinuationLine(line), out);
  out = MarkUpLine(line, page.Colour, out);
  *out++ = '\n';
  PageCommit(page.Page, out);
}

// The page bytes of a block's lines taken between two commits: room for
// them and for the longest line after them is asked for once.
constexpr size_t kLinesRoom = kPageBatchRoom - kEntryRoom;
constexpr size_t kLineRoom = PageRoomFor(kMaxTextLength) + kEntryRoom;

void AddPageLines(PageWriter& page, const char* start, const char* end) {
  // Inside a block every CR ends a line (of at most the text limit), with its
  // LF right behind it: the lines are marked up in one pass over the block.
  while (start < end) {
    char* out = PageRoom(page.Page, kLinesRoom + kLineRoom);
    const char* full = out + kLinesRoom;
    while (start < end && out <= full) {
      auto left = static_cast<size_t>(end - start);
      out = StartLine(page, !IsContinuationLine({start, std::min<size_t>(left, 2)}), out);
      out = MarkUpToLineEnd(start, end, page.Colour, out);
      *out++ = '\n';
      start += 2;
    }
    PageCommit(page.Page, out);
  }
}

void EndPageArea(PageWriter& page) {
  CloseEntry(page);
  PageWrite(page.Page, "</pre>\n</section>\n");
  PageFile& contents = page.Contents;
  PageWrite(contents, "<li><a href=\"#");
  PageWrite(contents, AreaAnchor(page.Area));
  PageWrite(contents, "\">");
  PageWrite(contents, page.AreaHeading);
  PageWrite(contents, "</a> (<span class=\"n\">");
  PageWrite(contents, std::to_string(page.AreaEntries));
  PageWrite(contents, "</span>)</li>\n");
}

void EndPage(PageWriter& page, int64_t areasProcessed, int64_t totalFiles,
             std::string_view boardName, std::string_view boardInfo) {
  PageFile& out = page.Page;
  if (page.Area == 0) PageWrite(out, "<p>No file area is listed.</p>\n");
  PageWrite(out, "</main>\n<nav id=\"areas\" aria-labelledby=\"areas-heading\">\n");
  PageWrite(out, "<h2 id=\"areas-heading\">File areas</h2>\n<ol>\n");
  PageAppendFile(out, page.Contents);
  DiscardPage(page.Contents);
  PageWrite(out, "</ol>\n</nav>\n</div>\n<footer>\n<p class=\"totals\">");
  PageWrite(out, texts::kTotalAreas);
  PageWrite(out, NumberText(areasProcessed));
  PageWrite(out, texts::kFooterTotalFiles);
  PageWrite(out, NumberText(totalFiles));
  PageWrite(out, "</p>\n<p>");
  std::string signature(boardName);
  signature += " * ";
  signature += boardInfo;
  PageWrite(out, PageText(signature));
  PageWrite(out, "</p>\n</footer>\n<script>\n");
  PageWrite(out, kPageScript);
  PageWrite(out, "</script>\n</body>\n</html>\n");
}

const std::string& PageFailure(const PageWriter& page) { return page.Page.Failure; }

}  // namespace zv
