#include "console/terminal_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zv {
namespace {

// Cells whose content the view does not know: an unknown one is always
// drawn, a foreign one (another program's output) only once the model
// writes it.
constexpr unsigned char kUnknownColour = 0xFF;
constexpr unsigned char kForeignColour = 0xFE;
constexpr Cell kUnknown{' ', kUnknownColour};
constexpr Cell kForeign{' ', kForeignColour};

// The CP437 glyphs, as Unicode code points.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
  char16_t code = kCp437[byte];
  if (code < 0x80) {
    v.Out += static_cast<char>(code);
  } else if (code < 0x800) {
    v.Out += static_cast<char>(0xC0 | (code >> 6));
    v.Out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    v.Out += static_cast<char>(0xE0 | (code >> 12));
    v.Out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    v.Out += static_cast<char>(0x80 | (code & 0x3F));
  }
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
