#include "html/page_markup.h"

#include <array>
#include <cstring>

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
  return Put(out, "</span>");
}

// Before a glyph: the span of the colour the sequences have set, when it is
// not the one open.
char* ShowColour(SgrState& s, char* out) {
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

// The numbers of an SGR sequence, an empty one counting as 0; those past
// the room are passed over.
constexpr size_t kSgrRoom = 32;
size_t SgrNumbers(std::string_view parameters, int (&numbers)[kSgrRoom]) {
  size_t count = 0;
  int value = 0;
  for (size_t i = 0;; ++i) {
    if (i == parameters.size() || parameters[i] == ';' || parameters[i] == ':') {
      if (count < kSgrRoom) numbers[count++] = value;
      value = 0;
      if (i == parameters.size()) return count;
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
  int numbers[kSgrRoom];
  size_t count = SgrNumbers(parameters, numbers);
  for (size_t i = 0; i < count; ++i) {
    int n = numbers[i];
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
      i += ExtendedColour(numbers + i + 1, count - i - 1, n == 38 ? s.Foreground : s.Background);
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

// A string sequence (OSC, DCS and the like) runs to BEL or ESC \.
const char* TakeStringSequence(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\a') return p + 1;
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

}  // namespace

char* MarkUpLine(std::string_view line, SgrState& colour, char* out) {
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    const char* run = p;
    while (p < end && kPlain[static_cast<unsigned char>(*p)]) ++p;
    if (p != run) {
      out = ShowColour(colour, out);
      std::memcpy(out, run, static_cast<size_t>(p - run));
      out += p - run;
      if (p == end) break;
    }
    auto byte = static_cast<unsigned char>(*p++);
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
