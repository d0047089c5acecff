#include "html/page_markup.h"

#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/cp437.h"

namespace zv {
namespace {

constexpr unsigned char kEscape = 0x1B;

// What each byte becomes on the page; bytes of `kPlain` stay as they are.
struct Glyph {
  char Bytes[6] = {};
  uint8_t Size = 0;
};

constexpr Glyph EscapedAs(std::string_view entity) {
  Glyph glyph;
  for (char c : entity) glyph.Bytes[glyph.Size++] = c;
  return glyph;
}

constexpr std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs[static_cast<size_t>(byte)];
    glyph.Size = static_cast<uint8_t>(Cp437AsUtf8(static_cast<unsigned char>(byte), glyph.Bytes));
  }
  // A tab keeps its stops (every eighth column, as on the screen).
  glyphs['\t'] = EscapedAs("\t");
  glyphs['&'] = EscapedAs("&amp;");
  glyphs['<'] = EscapedAs("&lt;");
  glyphs['>'] = EscapedAs("&gt;");
  return glyphs;
}
constexpr std::array<Glyph, 256> kGlyphs = MakeGlyphs();

constexpr std::array<bool, 256> MakePlain() {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x7F; ++byte) plain[static_cast<size_t>(byte)] = true;
  plain['\t'] = true;
  plain['&'] = plain['<'] = plain['>'] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = MakePlain();

// ANSI colour order to PC colour order (the same swap both ways).
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colour a text is shown in: -1 for the page's own.
struct Shown {
  int Foreground;
  int Background;
};

Shown ShownOf(const SgrState& s) {
  int fg = s.Foreground;
  int bg = s.Background;
  if (s.Bold) fg = (fg < 0 ? 7 : fg) | 8;
  if (s.Reverse) {
    int swapped = bg < 0 ? 0 : bg;
    bg = fg < 0 ? 7 : fg;
    fg = swapped;
  }
  return {fg, bg};
}

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutNumber(char* out, int value) {
  if (value >= 10) *out++ = '1';
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

char* CloseColour(SgrState& s, char* out) {
  if (s.ShownForeground < 0 && s.ShownBackground < 0) return out;
  s.ShownForeground = s.ShownBackground = -1;
  s.Changed = true;  // opened again on the next line
  return Put(out, "</span>");
}

// Before a glyph: the span of the colour the sequences have set, when it is
// not the one open.
char* ShowColour(SgrState& s, char* out) {
  if (!s.Changed) return out;
  s.Changed = false;
  Shown shown = ShownOf(s);
  if (shown.Foreground == s.ShownForeground && shown.Background == s.ShownBackground) return out;
  out = CloseColour(s, out);
  if (shown.Foreground < 0 && shown.Background < 0) return out;
  out = Put(out, "<span class=\"");
  if (shown.Foreground >= 0) {
    *out++ = 'f';
    out = PutNumber(out, shown.Foreground);
  }
  if (shown.Background >= 0) {
    if (shown.Foreground >= 0) *out++ = ' ';
    *out++ = 'b';
    out = PutNumber(out, shown.Background);
  }
  out = Put(out, "\">");
  s.ShownForeground = shown.Foreground;
  s.ShownBackground = shown.Background;
  return out;
}

// An ANSI colour number 0-15 (8-15 the bright ones) as a PC colour.
int PcColour(int ansi) { return kPcOfAnsi[ansi & 7] | (ansi & 8); }

// The numbers of an SGR sequence, an empty one counting as 0, and which of
// them are sub-parameters (after a colon, as in 4:3 or 38:5:n); those past
// the room are passed over.
constexpr size_t kSgrRoom = 32;
struct SgrNumbers {
  int Values[kSgrRoom];
  bool Sub[kSgrRoom];
  size_t Count = 0;
};

SgrNumbers ParseSgr(std::string_view parameters) {
  SgrNumbers numbers;
  int value = 0;
  bool sub = false;
  for (size_t i = 0;; ++i) {
    if (i == parameters.size() || parameters[i] == ';' || parameters[i] == ':') {
      if (numbers.Count < kSgrRoom) {
        numbers.Values[numbers.Count] = value;
        numbers.Sub[numbers.Count++] = sub;
      }
      if (i == parameters.size()) return numbers;
      sub = parameters[i] == ':';
      value = 0;
    } else if (value < 1000) {
      value = value * 10 + (parameters[i] - '0');
    }
  }
}

// 38 and 48: an indexed colour (5;n) is taken when it is one of the 16;
// returns how many numbers after the 38 or 48 belong to it.
size_t ExtendedColour(const int* rest, size_t left, int& colour) {
  if (left >= 2 && rest[0] == 5) {
    if (rest[1] < 16) colour = PcColour(rest[1]);
    return 2;
  }
  if (left >= 4 && rest[0] == 2) return 4;
  return left;
}

void ApplySgr(std::string_view parameters, SgrState& s) {
  s.Changed = true;
  SgrNumbers numbers = ParseSgr(parameters);
  const int* values = numbers.Values;
  for (size_t i = 0; i < numbers.Count; ++i) {
    int n = values[i];
    if (numbers.Sub[i]) continue;  // what a parameter's sub-parameters say is not shown
    if (n == 0) {
      s.Foreground = s.Background = -1;
      s.Bold = s.Reverse = false;
    } else if (n == 1) {
      s.Bold = true;
    } else if (n == 22) {
      s.Bold = false;
    } else if (n == 7 || n == 27) {
      s.Reverse = n == 7;
    } else if (n >= 30 && n <= 37) {
      s.Foreground = PcColour(n - 30);
    } else if (n >= 90 && n <= 97) {
      s.Foreground = PcColour(n - 90 + 8);
    } else if (n >= 40 && n <= 47) {
      s.Background = PcColour(n - 40);
    } else if (n >= 100 && n <= 107) {
      s.Background = PcColour(n - 100 + 8);
    } else if (n == 39) {
      s.Foreground = -1;
    } else if (n == 49) {
      s.Background = -1;
    } else if (n == 38 || n == 48) {
      i += ExtendedColour(values + i + 1, numbers.Count - i - 1,
                          n == 38 ? s.Foreground : s.Background);
    }
  }
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// A control sequence after ESC [: parameter bytes, intermediate bytes and a
// final byte. An SGR one changes the colour; any other is left out, and so
// is a sequence broken off by a byte that cannot stand in it.
const char* TakeControlSequence(const char* p, const char* end, SgrState& s) {
  const char* parameters = p;
  while (p < end && InRange(static_cast<unsigned char>(*p), 0x30, 0x3F)) ++p;
  const char* intermediates = p;
  while (p < end && InRange(static_cast<unsigned char>(*p), 0x20, 0x2F)) ++p;
  if (p == end || !InRange(static_cast<unsigned char>(*p), 0x40, 0x7E)) return p;
  bool sgr = *p == 'm' && intermediates == p;
  std::string_view text(parameters, static_cast<size_t>(intermediates - parameters));
  if (sgr && text.find_first_not_of("0123456789;:") == std::string_view::npos) ApplySgr(text, s);
  return p + 1;
}

// A string sequence (OSC, DCS and the like) runs to BEL or ESC \, and
// never past its line's CR.
const char* TakeStringSequence(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\a') return p + 1;
    if (*p == '\r') return p;
    if (*p == '\x1b' && p + 1 < end && p[1] == '\\') return p + 2;
  }
  return end;
}

// What follows an ESC, left out of the page: the position after it.
const char* TakeEscape(const char* p, const char* end, SgrState& s) {
  if (p == end) return p;
  auto byte = static_cast<unsigned char>(*p);
  if (byte == '[') return TakeControlSequence(p + 1, end, s);
  if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
    return TakeStringSequence(p + 1, end);
  }
  // Other sequences: intermediate bytes, then one final byte.
  const char* q = p;
  while (q < end && InRange(static_cast<unsigned char>(*q), 0x20, 0x2F)) ++q;
  if (q < end && InRange(static_cast<unsigned char>(*q), 0x30, 0x7E)) return q + 1;
  return q;  // a lone ESC: the byte after it is shown
}

// Eight bytes at once: which of them need more than a copy (a tab, which is
// flagged too, is copied all the same). A test may also flag a byte above
// one it rightly flags, never one below: the lowest flag is always right.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;
constexpr uint64_t ZeroBytes(uint64_t v) { return (v - kOnes) & ~v & kHighs; }
constexpr uint64_t SpecialBytes(uint64_t w) {
  uint64_t special = w & kHighs;                               // 0x80 and above
  special |= (w - kOnes * 0x20) & ~w & kHighs;                 // controls
  special |= ZeroBytes(w ^ (kOnes * 0x7F));                    // DEL
  special |= ZeroBytes(w ^ (kOnes * '&'));                     // &
  special |= ZeroBytes((w ^ (kOnes * '<')) & (kOnes * 0xFD));  // < and >
  return special;
}

int LowestFlaggedByte(uint64_t special) {
  int bit = std::endian::native == std::endian::little ? std::countr_zero(special)
                                                       : std::countl_zero(special);
  return bit / 8;
}

#ifdef __SSE2__
// Sixteen bytes at once where the machine has it: a bit for each byte that
// needs more than a copy. Signed, every byte of 0x80 and above is below 0x20.
unsigned SpecialBytes16(__m128i v) {
  __m128i special = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
  // < and > differ in one bit only.
  __m128i angle = _mm_or_si128(v, _mm_set1_epi8(0x02));
  special = _mm_or_si128(special, _mm_cmpeq_epi8(angle, _mm_set1_epi8('>')));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// Copies bytes from p to out up to the first flagged one (or end), reading
// each once, and returns how many: a whole block is stored before it is
// looked at, and what it holds past the flagged byte is written over later.
// There is room for it: a block is stored only where the line has sixteen
// bytes more.
size_t PlainSpan(const char* p, const char* end, char* out) {
  const char* from = p;
#ifdef __SSE2__
  for (; end - p >= 16; p += 16, out += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    if (unsigned special = SpecialBytes16(block)) {
      return static_cast<size_t>(p - from) + static_cast<size_t>(std::countr_zero(special));
    }
  }
#endif
  for (; end - p >= 8; p += 8, out += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    std::memcpy(out, &word, 8);
    if (uint64_t special = SpecialBytes(word)) {
      return static_cast<size_t>(p - from) + static_cast<size_t>(LowestFlaggedByte(special));
    }
  }
  while (p < end && kPlain[static_cast<unsigned char>(*p)] && *p != '\t') *out++ = *p++;
  return static_cast<size_t>(p - from);
}

// The bytes from p on that stay as they are, copied to out.
void CopyPlainRun(const char*& p, const char* end, char*& out) {
  for (;;) {
    size_t copied = PlainSpan(p, end, out);
    p += copied;
    out += copied;
    if (p == end || !kPlain[static_cast<unsigned char>(*p)]) return;
    *out++ = *p++;  // a tab
  }
}

// The line from p on, up to `end` or, with stopAtCr, the first CR.
char* MarkUp(const char*& p, const char* end, bool stopAtCr, SgrState& colour, char* out) {
  while (p < end) {
    if (kPlain[static_cast<unsigned char>(*p)]) {
      out = ShowColour(colour, out);
      CopyPlainRun(p, end, out);
      if (p == end) break;
    }
    auto byte = static_cast<unsigned char>(*p);
    if (byte == '\r' && stopAtCr) break;
    ++p;
    if (byte == kEscape) {
      p = TakeEscape(p, end, colour);
      continue;
    }
    out = ShowColour(colour, out);
    const Glyph& glyph = kGlyphs[byte];
    std::memcpy(out, glyph.Bytes, sizeof glyph.Bytes);
    out += glyph.Size;
  }
  return CloseColour(colour, out);
}

}  // namespace

char* MarkUpLine(std::string_view line, SgrState& colour, char* out) {
  const char* p = line.data();
  return MarkUp(p, p + line.size(), false, colour, out);
}

char* MarkUpToLineEnd(const char*& start, const char* end, SgrState& colour, char* out) {
  // Most lines are plain text up to their CR with no colour to show or
  // close: copied without the rest of the markup's steps.
  if (!colour.Changed && colour.ShownForeground < 0 && colour.ShownBackground < 0) {
    size_t copied = PlainSpan(start, end, out);
    start += copied;
    out += copied;
    if (start < end && *start == '\r') return out;
  }
  return MarkUp(start, end, true, colour, out);
}

std::string PageText(std::string_view text) {
  std::string page(PageRoomFor(text.size()), '\0');
  SgrState colour;
  // The colour is dropped: a title has none.
  char* out = page.data();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    auto byte = static_cast<unsigned char>(*p++);
    if (byte == kEscape) {
      p = TakeEscape(p, end, colour);
      continue;
    }
    const Glyph& glyph = kGlyphs[byte];
    std::memcpy(out, glyph.Bytes, glyph.Size);
    out += glyph.Size;
  }
  page.resize(static_cast<size_t>(out - page.data()));
  return page;
}

}  // namespace zv
