// Whole lines found 64 bytes at a time: the line reader's fast path. One
// scan of a block finds its CRs, LFs and spaces at once, so that a run of
// short lines costs what its bytes cost, not a search for each line. The
// simple form is the line reader's own line by line reading; the unit test
// of the scan holds the two to the same lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// The scan reads up to this many bytes past the end it is given: the buffer
// must hold them (their values do not matter).
constexpr size_t kScanSlack = 64;

struct ScannedLines {
  size_t Size = 0;      // bytes of whole lines from the start, CR LF included
  int64_t Entries = 0;  // the entry lines among them
  size_t Skipped = 0;   // bytes of the continuation lines left out
};

// From `start`, the first byte of a line, to `end`: the longest run of lines
// each ended by a CR LF before `end`, that CR not right after a lone LF, and
// none longer than the text limit: those read as they stand. withLineFeeds
// takes lines that hold lone LFs too (characters of the line); without it
// the run ends before the first such line. With dropContinuations the
// continuation lines of the run are left out: its entry lines move together
// to the start, and Size + Skipped bytes were read. The bytes are free of
// zero bytes and of the Ctrl-Z (the reader stops `end` at the Ctrl-Z).
ScannedLines ScanLines(char* start, const char* end, bool dropContinuations, bool withLineFeeds);

// Removes the zero bytes from `size` bytes in place, keeping the others in
// order; returns how many are kept.
size_t DropZeroBytes(char* bytes, size_t size);

}  // namespace zv
