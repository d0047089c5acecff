// The screen model shown on a real terminal by ANSI/VT escape sequences:
// clipped to the window, only the changed cells sent, scrolling by a line
// feed at the bottom of the scrolling region. The view only builds bytes
// (in Out); the console writes them and decides when.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen_model.h"

namespace zv {

// How a character reaches the terminal: its CP437 glyph as UTF-8, or for an
// 8-bit character set the byte itself where it is printable there, else '?'.
enum class GlyphSet { Cp437AsUtf8, EightBit };

struct TerminalView {
  GlyphSet Glyphs = GlyphSet::Cp437AsUtf8;
  int Rows = kScreenRows, Columns = kScreenColumns;  // the window
  int Top = 0;                                       // model rows above the window's first row
  // What each window row shows (model row Top + 1 on window row 1).
  Cell Shown[kScreenRows][kScreenColumns];
  bool RowUnsure[kScreenRows] = {};     // a row with cells of unknown content
  int CursorRow = 0, CursorColumn = 0;  // the terminal's cursor; 0: not known
  int Colour = -1;                      // the terminal's colour; -1: not known
  int RegionBottom = -1;                // 0: the whole window; -1: not known
  uint64_t ScrollsTaken = 0;            // the model's scrolls already shown
  std::string Out;                      // bytes not written yet
};

// Nothing on the window is known yet.
void StartView(TerminalView& v, GlyphSet glyphs, int rows, int columns);
// The window was cleared in the model's colour; the model is all blank.
void ViewCleared(TerminalView& v, const ScreenModel& m);
// The whole window cleared and the visible part of the model drawn anew.
void RepaintView(TerminalView& v, ScreenModel& m);
// What changed in the model since the last render reaches the terminal,
// and its cursor goes where the model's is.
void RenderView(TerminalView& v, ScreenModel& m);
// Another program wrote on the window: from now on only the cells the
// model writes are drawn, over whatever the window shows.
void ViewTakenBack(TerminalView& v, const ScreenModel& m);
// The window row and column where the model's cursor shows.
int WindowRow(const TerminalView& v, const ScreenModel& m);
int WindowColumn(const TerminalView& v, const ScreenModel& m);
// The scrolling region while the run draws: rows 1 to 24 when the window
// shows all 25 rows, else the whole window.
void SetRunRegion(TerminalView& v);
// `attributes`, the full scrolling region, and a visible cursor at the
// model's; `sequence` has room for 64 bytes. Returns the length.
size_t UsableTerminal(const TerminalView& v, const ScreenModel& m, const char* attributes,
                      char* sequence);
// The colour the terminal draws with from now on (0 to 31, on black).
void SetViewColour(TerminalView& v, int colour);

}  // namespace zv
