// The web page's file: written to a temporary file in the page's directory
// and put in the page's place in one rename once it is complete, so that a
// reader finds the old page or the new one, never a part. A failure is kept,
// not raised: the run goes on as it would without the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The room, beyond the longest line's, that a writer may ask for at once.
constexpr size_t kPageBatchRoom = 4096;

struct PageFile {
  int Fd = -1;
  std::string Path;      // as the command line gave it
  std::string TempPath;  // the temporary file's name; empty while it has none
  std::vector<char> Buffer;
  size_t Length = 0;     // bytes waiting in Buffer
  uint64_t Written = 0;  // bytes written to the file
  std::string Failure;   // what went wrong first, in words; empty while all is well
  // For what the page holds back: the page, in whose directory a file with
  // no name takes the bytes once they outgrow the buffer.
  const PageFile* SpillOf = nullptr;
};

// Opens the temporary file for the page at `path` (a host path). On a
// failure the page is failed, and every later write to it is dropped.
void CreatePageFile(PageFile& page, std::string_view path);
// Room for `size` more bytes at the end of what waits; Commit takes the
// bytes written there up to `end`.
char* PageRoom(PageFile& page, size_t size);
void PageCommit(PageFile& page, char* end);
void PageWrite(PageFile& page, std::string_view text);
// Appends everything `from` holds (what it wrote and what waits) to `page`.
void PageAppendFile(PageFile& page, PageFile& from);

// Writes out what waits, closes the file and puts it at the page's path.
// False, with the failure kept, when any of it failed; the temporary file
// is then removed.
bool PublishPage(PageFile& page);
// Closes the file and removes the temporary file; the page stays as it was.
void DiscardPage(PageFile& page);
// The same for a page left open when the run ends.
void DiscardOpenPages();

}  // namespace zv
