// A copied line of a file list as web page text: CP437 glyphs in UTF-8, the
// markup characters escaped, SGR colours as spans of the 16 PC colours, and
// every other escape sequence left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// What the SGR sequences so far have set (-1: the default colour), and the
// colour span open now. Colours carry over from one line to the next, as on
// a terminal; a span never stays open past its line, so that every entry of
// the page can be shown on its own.
struct SgrState {
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Reverse = false;
  int ShownForeground = -1;
  int ShownBackground = -1;
  bool Changed = false;  // the span open may not be the one set
};

// The most page bytes one byte of a line becomes (an SGR sequence of three
// bytes and the glyph after it: a span closed and one opened), and what a
// line may add beyond that (the span closed at its end).
constexpr size_t kPageBytesPerByte = 10;
constexpr size_t kPageLineExtra = 64;
constexpr size_t PageRoomFor(size_t lineSize) {
  return lineSize * kPageBytesPerByte + kPageLineExtra;
}

// Writes the page form of `line` (without a line end) at `out`, which has
// room for PageRoomFor(line.size()) bytes; returns where it ends.
char* MarkUpLine(std::string_view line, SgrState& colour, char* out);
// The same for the line that starts at `start` and ends at the next CR
// (there is one before `end`), with room for the bytes up to the CR; `start`
// moves to the CR.
char* MarkUpToLineEnd(const char*& start, const char* end, SgrState& colour, char* out);

// Board text for a title or a heading: glyphs and escapes as in a line,
// escape sequences left out, no colour.
std::string PageText(std::string_view text);

}  // namespace zv
