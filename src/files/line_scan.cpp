#include "files/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {
namespace {

constexpr size_t kChunk = 64;
static_assert(kScanSlack >= kChunk, "a chunk is read whole");

// A bit for each byte of a chunk that is a CR, an LF or a space.
struct ChunkBits {
  uint64_t Cr = 0;
  uint64_t Lf = 0;
  uint64_t Space = 0;
};

#if defined(__SSE2__)
uint64_t BitsOf(__m128i bytes, char byte, size_t part) {
  auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
  return uint64_t{mask} << (16 * part);
}

ChunkBits BitsAt(const char* p) {
  ChunkBits bits;
  for (size_t part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    bits.Cr |= BitsOf(bytes, '\r', part);
    bits.Lf |= BitsOf(bytes, '\n', part);
    bits.Space |= BitsOf(bytes, ' ', part);
  }
  return bits;
}
#else
ChunkBits BitsAt(const char* p) {
  ChunkBits bits;
  for (size_t i = 0; i < kChunk; ++i) {
    bits.Cr |= uint64_t{p[i] == '\r'} << i;
    bits.Lf |= uint64_t{p[i] == '\n'} << i;
    bits.Space |= uint64_t{p[i] == ' '} << i;
  }
  return bits;
}
#endif

// The set bits, counted in a few steps in place: without a popcount
// instruction in the target, std::popcount is a call.
int Count(uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555U;
  bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<int>((bits * 0x0101010101010101U) >> 56);
}
int First(uint64_t bits) { return std::countr_zero(bits); }
// The bits below the lowest set one (all of them when none is set).
uint64_t BelowFirst(uint64_t bits) { return bits != 0 ? (bits & (0 - bits)) - 1 : ~uint64_t{0}; }

// A line of text up to the limit, `size` with its CR LF.
bool WithinLimit(size_t size) { return size <= kMaxTextLength + 2; }

}  // namespace

// Dropping: the entry lines from `run` to `to` join those kept before them.
void KeepEntries(char*& run, const char* to, char*& kept) {
  auto size = static_cast<size_t>(to - run);
  if (kept != run) std::memmove(kept, run, size);
  kept += size;
  run = nullptr;
}

ScannedLines ScanLines(char* start, const char* end, bool dropContinuations, bool withLineFeeds) {
  const char* lineStart = start;  // of the first line whose end is not yet found
  const char* counted = start;    // the end of the chunks taken into the counts
  char* kept = start;             // dropping: the end of the entry lines kept
  char* run = start;              // dropping: entry lines not yet kept (nullptr: none)
  uint64_t crBefore = 0;          // a CR as the last byte of the chunk before
  uint64_t lineFeedBefore = 0;    // a lone LF there
  uint64_t startBefore = 1;       // a line starting at the chunk's first byte
  int64_t lines = 0, continuations = 0;
  for (char* p = start; p < end; p += kChunk) {
    ChunkBits bits = BitsAt(p);
    size_t n = std::min(kChunk, static_cast<size_t>(end - p));
    uint64_t valid = n == kChunk ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    uint64_t cr = bits.Cr & valid, lf = bits.Lf & valid, space = bits.Space & valid;
    // A line end is a CR with an LF right behind it; an LF after no CR is
    // a character of the line. The first byte that needs the reader's care
    // ends the lines taken here: a CR alone, a CR right after a lone LF
    // (a character too, and the line goes on), or any lone LF when they are
    // not taken.
    uint64_t afterCr = ((cr << 1) | crBefore) & valid;
    uint64_t loneLf = lf & ~afterCr;
    uint64_t odd = (afterCr & ~lf) | (cr & ((loneLf << 1) | lineFeedBefore));
    if (!withLineFeeds) odd |= loneLf;
    uint64_t ends = lf & afterCr & BelowFirst(odd);
    // The first line that ends here, or the one that goes on past the chunk
    // (then the CR may be its last byte seen): a line too long is left to
    // the reader, which raises.
    const char* firstEnd = ends != 0 ? p + First(ends) + 1 : p + n;
    if (!WithinLimit(static_cast<size_t>(firstEnd - lineStart))) break;
    uint64_t nextSpace = n == kChunk && p + kChunk < end && p[kChunk] == ' ';
    uint64_t twoSpaces = space & ((space >> 1) | (nextSpace << 63));
    uint64_t starts = ((ends << 1) | startBefore) & valid;  // behind a whole line
    crBefore = cr >> 63;
    lineFeedBefore = loneLf >> 63;
    startBefore = ends >> 63;
    if (ends != 0) lineStart = p + kChunk - std::countl_zero(ends);
    counted = p + n;
    uint64_t continuing = starts & twoSpaces;
    lines += Count(ends);
    continuations += Count(continuing);
    // Dropping: each continuation line after an entry line ends a run of
    // entry lines, each entry line after a continuation line starts one.
    // The runs move together, behind the bytes already scanned.
    uint64_t entering = starts & ~twoSpaces;
    while (dropContinuations) {
      if (run != nullptr) {
        if (continuing == 0) break;
        int bit = First(continuing);
        KeepEntries(run, p + bit, kept);
        entering &= ~uint64_t{0} << bit;
      } else {
        if (entering == 0) break;
        int bit = First(entering);
        run = p + bit;
        continuing &= ~uint64_t{0} << bit;
      }
    }
    if (odd != 0) break;
  }
  // The line after the last whole one was counted among the starts.
  bool counts = lineStart < counted && lineStart + 1 < end;
  if (counts && lineStart[0] == ' ' && lineStart[1] == ' ') --continuations;
  ScannedLines found;
  found.Entries = lines - continuations;
  found.Size = static_cast<size_t>(lineStart - start);
  if (dropContinuations) {
    if (run != nullptr) KeepEntries(run, lineStart, kept);
    found.Skipped = found.Size - static_cast<size_t>(kept - start);
    found.Size -= found.Skipped;
  }
  return found;
}

size_t DropZeroBytes(char* bytes, size_t size) {
  const char* from = bytes;
  const char* end = bytes + size;
  char* to = bytes;
  // Eight bytes at a time where they hold no zero byte or nothing else, one
  // at a time without a branch where they mix.
  while (from + 8 <= end) {
    uint64_t word;
    __builtin_memcpy(&word, from, 8);
    if (word == 0) {
      from += 8;
      continue;
    }
    bool hasZero = ((word - 0x0101010101010101U) & ~word & 0x8080808080808080U) != 0;
    if (!hasZero) {
      __builtin_memmove(to, from, 8);
      to += 8;
      from += 8;
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      char c = *from++;
      *to = c;
      to += c != 0;
    }
  }
  while (from < end) {
    char c = *from++;
    *to = c;
    to += c != 0;
  }
  return static_cast<size_t>(to - bytes);
}

}  // namespace zv
