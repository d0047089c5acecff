#include "console/terminal_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/cp437.h"

namespace zv {
namespace {

// Cells whose content the view does not know: an unknown one is always
// drawn, a foreign one (another program's output) only once the model
// writes it.
constexpr unsigned char kUnknownColour = 0xFF;
constexpr unsigned char kForeignColour = 0xFE;
constexpr Cell kUnknown{' ', kUnknownColour};
constexpr Cell kForeign{' ', kForeignColour};

// PC colour order to ANSI colour order.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int VisibleRows(const TerminalView& v) { return std::min(v.Rows, kScreenRows); }
int VisibleColumns(const TerminalView& v) { return std::min(v.Columns, kScreenColumns); }

void Append(TerminalView& v, const char* sequence, int n) {
  v.Out.append(sequence, static_cast<size_t>(n));
}

void MoveCursor(TerminalView& v, int row, int column) {
  if (v.CursorRow == row && v.CursorColumn == column) return;
  char sequence[24];
  Append(v, sequence, std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column));
  v.CursorRow = row;
  v.CursorColumn = column;
}

// Window rows 1 to `bottom` scroll, 0 meaning the whole window. Setting the
// region homes the cursor.
void SetRegion(TerminalView& v, int bottom) {
  if (bottom >= v.Rows) bottom = 0;
  if (v.RegionBottom == bottom) return;
  char sequence[24];
  int n = bottom == 0 ? std::snprintf(sequence, sizeof sequence, "\x1b[r")
                      : std::snprintf(sequence, sizeof sequence, "\x1b[1;%dr", bottom);
  Append(v, sequence, n);
  v.RegionBottom = bottom;
  v.CursorRow = v.CursorColumn = 1;
}

void AppendGlyph(TerminalView& v, unsigned char byte) {
  if (v.Glyphs == GlyphSet::EightBit) {
    // C0, DEL and C1 bytes would act on the terminal instead of showing.
    bool printable = (byte >= 32 && byte < 127) || byte >= 160;
    v.Out += printable ? static_cast<char>(byte) : '?';
    return;
  }
  char utf8[3];
  v.Out.append(utf8, Cp437AsUtf8(byte, utf8));
}

// Whether the window shows `cell` already. A blank looks alike in every
// colour, since the background is always black.
bool ShowsAlready(const Cell& shown, const Cell& cell) {
  if (shown.Colour == kUnknownColour || shown.Colour == kForeignColour) return false;
  return shown.Character == cell.Character &&
         (cell.Character == ' ' || shown.Colour == cell.Colour);
}

// Every cell of the window holds `cell`; every row is unsure or none.
void FillShown(TerminalView& v, Cell cell, bool unsure) {
  for (auto& row : v.Shown) std::fill(std::begin(row), std::end(row), cell);
  std::fill(std::begin(v.RowUnsure), std::end(v.RowUnsure), unsure);
}

// Window rows [0, count) move up by `by`; the rows that come in at the
// bottom hold `fill`.
void ShiftShown(TerminalView& v, int count, int by, Cell fill) {
  for (int t = 0; t < count; ++t) {
    if (t + by < count) {
      std::copy(std::begin(v.Shown[t + by]), std::end(v.Shown[t + by]), v.Shown[t]);
      v.RowUnsure[t] = v.RowUnsure[t + by];
    } else {
      std::fill(std::begin(v.Shown[t]), std::end(v.Shown[t]), fill);
      v.RowUnsure[t] = fill.Colour == kUnknownColour;
    }
  }
}

// Line feeds at the bottom of the region scroll window rows 1 to `bottom`
// up by `by` (at most `bottom`: beyond that every row is new anyway).
void ScrollWindowRows(TerminalView& v, int bottom, int by, Cell fill) {
  by = std::min(by, bottom);
  if (bottom == 1) {
    // A region of one row does not exist on a terminal (ESC[1;1r is
    // ignored): the row is drawn anew instead.
    ShiftShown(v, 1, by, kUnknown);
    return;
  }
  SetRegion(v, bottom);
  MoveCursor(v, bottom, 1);
  // The rows that come in take the background in effect: black.
  if (v.Colour < 0) SetViewColour(v, 7);
  v.Out.append(static_cast<size_t>(by), '\n');
  ShiftShown(v, bottom, by, fill);
}

// Rows 1 to 24 of the model scrolled: the terminal scrolls the window rows
// that show them, so that what another program wrote there moves along.
void TakeScrolls(TerminalView& v, const ScreenModel& m) {
  uint64_t scrolls = m.Scrolls - v.ScrollsTaken;
  v.ScrollsTaken = m.Scrolls;
  int bottom = std::min(VisibleRows(v), kScrollingRows - v.Top);
  if (scrolls == 0 || bottom < 1) return;
  // Rows that come in are the model's new blank rows when the window shows
  // down to row 24, else rows that were below the window.
  Cell fill = v.Top + bottom == kScrollingRows ? Cell{' ', 7} : kUnknown;
  ScrollWindowRows(v, bottom, static_cast<int>(std::min<uint64_t>(scrolls, kScreenRows)), fill);
}

// A window with fewer rows than the cursor's row shows the rows up to it.
void FollowCursor(TerminalView& v, const ScreenModel& m) {
  int visible = VisibleRows(v);
  int top = m.Row > visible ? m.Row - visible : 0;
  if (top > v.Top) {
    ScrollWindowRows(v, visible, top - v.Top, kUnknown);
  } else if (top < v.Top) {
    FillShown(v, kUnknown, true);
  }
  v.Top = top;
}

void DrawCell(TerminalView& v, int windowRow, int column, const Cell& cell) {
  MoveCursor(v, windowRow, column);
  SetViewColour(v, cell.Colour);
  AppendGlyph(v, cell.Character);
  v.Shown[windowRow - 1][column - 1] = cell;
  // In the window's last column the terminal's own wrap is pending: never
  // rely on it.
  if (++v.CursorColumn > v.Columns) v.CursorRow = v.CursorColumn = 0;
}

void DrawChangedCells(TerminalView& v, const ScreenModel& m) {
  int rows = VisibleRows(v), columns = VisibleColumns(v);
  for (int t = 0; t < rows; ++t) {
    int r = v.Top + t;
    if (!m.RowChanged[r] && !v.RowUnsure[t]) continue;
    v.RowUnsure[t] = false;
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = m.Cells[r][c];
      const Cell& shown = v.Shown[t][c];
      if (shown.Colour == kForeignColour && !m.Changed[r][c]) {
        v.RowUnsure[t] = true;
        continue;
      }
      if (!ShowsAlready(shown, cell)) DrawCell(v, t + 1, c + 1, cell);
    }
  }
}

void ForgetChanges(ScreenModel& m) {
  std::memset(m.Changed, 0, sizeof m.Changed);
  std::memset(m.RowChanged, 0, sizeof m.RowChanged);
}

}  // namespace

void SetViewColour(TerminalView& v, int colour) {
  if (v.Colour == colour) return;
  int base = colour & 15;
  int sgr = (base < 8 ? 30 : 90) + kAnsiOf[base & 7];
  char sequence[24];
  Append(
      v, sequence,
      std::snprintf(sequence, sizeof sequence, "\x1b[0;%s%d;40m", colour >= 16 ? "5;" : "", sgr));
  v.Colour = colour;
}

void StartView(TerminalView& v, GlyphSet glyphs, int rows, int columns) {
  v = TerminalView{};
  v.Glyphs = glyphs;
  v.Rows = rows;
  v.Columns = columns;
  FillShown(v, kUnknown, true);
}

void SetRunRegion(TerminalView& v) { SetRegion(v, v.Rows >= kScreenRows ? kScrollingRows : 0); }

void ViewCleared(TerminalView& v, const ScreenModel& m) {
  SetViewColour(v, m.Colour);
  v.Out += "\x1b[2J";
  Cell blank{' ', static_cast<unsigned char>(m.Colour)};
  FillShown(v, blank, false);
  v.Top = 0;
  v.ScrollsTaken = m.Scrolls;
  v.CursorRow = v.CursorColumn = 0;
}

void RepaintView(TerminalView& v, ScreenModel& m) {
  // After a resize or a stop the terminal's region and colour may be reset.
  v.RegionBottom = -1;
  v.Colour = -1;
  SetRunRegion(v);
  SetViewColour(v, 7);
  v.Out += "\x1b[2J";
  FillShown(v, Cell{' ', 7}, true);
  int visible = VisibleRows(v);
  v.Top = m.Row > visible ? m.Row - visible : 0;
  v.ScrollsTaken = m.Scrolls;
  v.CursorRow = v.CursorColumn = 0;
  RenderView(v, m);
}

void RenderView(TerminalView& v, ScreenModel& m) {
  TakeScrolls(v, m);
  FollowCursor(v, m);
  DrawChangedCells(v, m);
  ForgetChanges(m);
  MoveCursor(v, WindowRow(v, m), WindowColumn(v, m));
}

void ViewTakenBack(TerminalView& v, const ScreenModel& m) {
  FillShown(v, kForeign, true);
  v.ScrollsTaken = m.Scrolls;
  v.CursorRow = v.CursorColumn = 0;
  v.Colour = -1;
  v.RegionBottom = -1;
}

int WindowRow(const TerminalView& v, const ScreenModel& m) {
  return std::clamp(m.Row - v.Top, 1, std::max(v.Rows, 1));
}

int WindowColumn(const TerminalView& v, const ScreenModel& m) {
  return std::min({m.Column, kScreenColumns, v.Columns});
}

size_t UsableTerminal(const TerminalView& v, const ScreenModel& m, const char* attributes,
                      char* sequence) {
  int n = std::snprintf(sequence, 64, "%s\x1b[r\x1b[%d;%dH\x1b[?25h", attributes, WindowRow(v, m),
                        WindowColumn(v, m));
  return static_cast<size_t>(n);
}

}  // namespace zv
