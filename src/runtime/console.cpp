#include "runtime/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/env.h"
#include "runtime/run_error.h"

namespace zv {
namespace {

// Changes reach the terminal at most this often; everything is shown before
// a child program, a pause, a beep and the end.
constexpr uint64_t kRenderIntervalMillis = 40;
constexpr size_t kPlainFlushSize = 64 * 1024;
constexpr unsigned char kUnknownColour = 0xFF;  // a cell we cannot know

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

struct Console {
  ScreenModel Model;
  ConsoleMode Mode = ConsoleMode::Plain;
  bool Utf8 = false;
  // Terminal mode: what the terminal shows once Out is written, and which
  // model cells changed since the last render.
  Cell Shown[kScreenRows][kScreenColumns];
  bool Dirty[kScreenRows][kScreenColumns] = {};
  bool RowDirty[kScreenRows] = {};
  int TerminalRow = 0, TerminalColumn = 0;  // 0: not known
  int TerminalColour = -1;
  std::string Out;  // terminal mode: what is not written yet
  uint64_t LastRender = 0;
  bool Rendered = false;
  unsigned Operations = 0;
};

// A namespace-scope object, so no call pays for a first-use check; nothing
// prints before main.
Console g_console;

Console& TheConsole() { return g_console; }

// Plain mode: the printed bytes wait here, a buffer of fixed room, and are
// written out once a print leaves the flush size reached. The room beyond it
// takes what one print adds; bytes that would not fit send what waits first.
struct PlainOutput {
  char Bytes[2 * kPlainFlushSize] = {};
  size_t Length = 0;
};
constinit PlainOutput g_plain;

void WritePlain() {
  if (g_plain.Length == 0) return;
  TheEnv().WriteConsole(g_plain.Bytes, g_plain.Length);
  g_plain.Length = 0;
}

// Kept apart from AppendPlainBytes, which is then small enough to inline.
[[gnu::noinline]] void AppendPlainAfterWriting(const char* bytes, size_t n) {
  WritePlain();
  if (n > sizeof g_plain.Bytes) {
    TheEnv().WriteConsole(bytes, n);
    return;
  }
  std::memcpy(g_plain.Bytes, bytes, n);
  g_plain.Length = n;
}

void AppendPlainBytes(const char* bytes, size_t n) {
  if (n > sizeof g_plain.Bytes - g_plain.Length) {
    AppendPlainAfterWriting(bytes, n);
    return;
  }
  std::memcpy(g_plain.Bytes + g_plain.Length, bytes, n);
  g_plain.Length += n;
}

void MarkAllUnknown(Console& c) {
  for (auto& row : c.Shown) {
    for (Cell& cell : row) cell = Cell{' ', kUnknownColour};
  }
  std::memset(c.Dirty, 0, sizeof c.Dirty);
  std::memset(c.RowDirty, 0, sizeof c.RowDirty);
  c.TerminalRow = c.TerminalColumn = 0;
  c.TerminalColour = -1;
}

void WriteOut(Console& c) {
  WritePlain();
  if (c.Out.empty()) return;
  TheEnv().WriteConsole(c.Out.data(), c.Out.size());
  c.Out.clear();
}

// ---- terminal drawing ----

void MoveTerminalCursor(Console& c, int row, int column) {
  if (c.TerminalRow == row && c.TerminalColumn == column) return;
  char sequence[24];
  int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  c.Out.append(sequence, static_cast<size_t>(n));
  c.TerminalRow = row;
  c.TerminalColumn = column;
}

void SetTerminalColour(Console& c, int colour) {
  if (c.TerminalColour == colour) return;
  int base = colour & 15;
  int sgr = (base < 8 ? 30 : 90) + kAnsiOf[base & 7];
  char sequence[24];
  int n =
      std::snprintf(sequence, sizeof sequence, "\x1b[0;%s%d;40m", colour >= 16 ? "5;" : "", sgr);
  c.Out.append(sequence, static_cast<size_t>(n));
  c.TerminalColour = colour;
}

void AppendGlyph(Console& c, unsigned char byte) {
  if (!c.Utf8) {
    // A raw control byte would act on the terminal instead of showing.
    c.Out += (byte < 32 || byte == 127) ? '?' : static_cast<char>(byte);
    return;
  }
  char16_t code = kCp437[byte];
  if (code < 0x80) {
    c.Out += static_cast<char>(code);
  } else if (code < 0x800) {
    c.Out += static_cast<char>(0xC0 | (code >> 6));
    c.Out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    c.Out += static_cast<char>(0xE0 | (code >> 12));
    c.Out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    c.Out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The model's cursor column on the terminal: a waiting cursor stays on column 80.
int CursorColumn(const Console& c) {
  return c.Model.Column > kScreenColumns ? kScreenColumns : c.Model.Column;
}

// The given attributes, the full scrolling region, and a visible cursor at the
// model's cursor; `sequence` must hold 64 bytes. Returns its length.
size_t UsableTerminal(const Console& c, const char* attributes, char* sequence) {
  int n = std::snprintf(sequence, 64, "%s\x1b[r\x1b[%d;%dH\x1b[?25h", attributes, c.Model.Row,
                        CursorColumn(c));
  return static_cast<size_t>(n);
}

void UpdateSignalRestore(Console& c) {
  char sequence[64];
  TheEnv().SetSignalRestore(sequence, UsableTerminal(c, "\x1b[0m", sequence));
}

void Render(Console& c) {
  c.LastRender = TheEnv().MonotonicMillis();
  c.Rendered = true;
  if (c.Mode == ConsoleMode::Plain) {
    WriteOut(c);
    return;
  }
  for (int r = 0; r < kScreenRows; ++r) {
    if (!c.RowDirty[r]) continue;
    c.RowDirty[r] = false;
    for (int col = 0; col < kScreenColumns; ++col) {
      if (!c.Dirty[r][col]) continue;
      c.Dirty[r][col] = false;
      const Cell& cell = c.Model.Cells[r][col];
      if (cell == c.Shown[r][col]) continue;
      MoveTerminalCursor(c, r + 1, col + 1);
      SetTerminalColour(c, cell.Colour);
      AppendGlyph(c, cell.Character);
      c.Shown[r][col] = cell;
      // Past column 80 the terminal's own wrap is pending: never rely on it.
      ++c.TerminalColumn;
      if (c.TerminalColumn > kScreenColumns) c.TerminalRow = c.TerminalColumn = 0;
    }
  }
  MoveTerminalCursor(c, c.Model.Row, CursorColumn(c));
  WriteOut(c);
  UpdateSignalRestore(c);
}

void MaybeRender(Console& c) {
  if (c.Mode == ConsoleMode::Plain) {
    if (g_plain.Length >= kPlainFlushSize) WritePlain();
    return;
  }
  if (c.Rendered && (++c.Operations & 31) != 0) return;
  if (!c.Rendered || TheEnv().MonotonicMillis() - c.LastRender >= kRenderIntervalMillis) Render(c);
}

// ---- the model ----

void SetCell(Console& c, int row, int column, Cell cell) {
  c.Model.Cells[row - 1][column - 1] = cell;
  c.Dirty[row - 1][column - 1] = true;
  c.RowDirty[row - 1] = true;
}

void BlankRow(Console& c, int row) {
  for (int col = 1; col <= kScreenColumns; ++col) {
    SetCell(c, row, col, Cell{' ', static_cast<unsigned char>(c.Model.Colour)});
  }
}

// Rows 1 to 24 move up one row; row 25 never scrolls.
void ScrollUp(Console& c) {
  constexpr int kScrolled = kScreenRows - 1;
  std::memmove(c.Model.Cells[0], c.Model.Cells[1], sizeof(Cell) * kScreenColumns * (kScrolled - 1));
  if (c.Mode == ConsoleMode::Terminal) {
    std::memmove(c.Shown[0], c.Shown[1], sizeof(Cell) * kScreenColumns * (kScrolled - 1));
    std::memmove(c.Dirty[0], c.Dirty[1], sizeof(bool) * kScreenColumns * (kScrolled - 1));
    std::memmove(c.RowDirty, c.RowDirty + 1, sizeof(bool) * (kScrolled - 1));
    Cell blank{' ', static_cast<unsigned char>(c.Model.Colour)};
    for (int col = 0; col < kScreenColumns; ++col) {
      c.Shown[kScrolled - 1][col] = blank;
      c.Model.Cells[kScrolled - 1][col] = blank;
      c.Dirty[kScrolled - 1][col] = false;
    }
    c.RowDirty[kScrolled - 1] = false;
    c.Out += "\x1b[S";  // scrolls the region, rows 1 to 24
    return;
  }
  BlankRow(c, kScrolled);
}

void NewLine(Console& c) {
  c.Model.Column = 1;
  if (c.Model.Row < kScreenRows - 1) {
    ++c.Model.Row;
    return;
  }
  c.Model.Row = kScreenRows - 1;
  ScrollUp(c);
}

void ClearScrollingRows(Console& c) {
  for (int row = 1; row < kScreenRows; ++row) BlankRow(c, row);
  c.Model.Row = c.Model.Column = 1;
}

void ShowCharacter(Console& c, unsigned char character) {
  if (c.Model.Column == kWaitingColumn) NewLine(c);
  SetCell(c, c.Model.Row, c.Model.Column,
          Cell{character, static_cast<unsigned char>(c.Model.Colour)});
  ++c.Model.Column;
}

// Whether a byte below 32 is among the sizeof(Word) bytes at `bytes`.
// Taking 32 from every byte sets the top bit of a byte below 32, whose top
// bit ~word keeps; with no such byte nothing borrows, and only bytes of 160
// up get the bit, which ~word clears.
template <typename Word>
bool HasControlByte(const char* bytes) {
  constexpr Word kEachByte = static_cast<Word>(~Word{0}) / 255;
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return (word - 32 * kEachByte) & ~word & (128 * kEachByte);
}

// How many bytes from the start are printable, no control byte among them.
size_t PrintableRun(std::string_view text) {
  const char* bytes = text.data();
  size_t size = text.size(), n = 0;
  // Whole words while they are clean; the last word may overlap the one
  // before it. A word with a control byte is searched byte by byte.
  if (size >= 8) {
    while (n + 8 < size && !HasControlByte<uint64_t>(bytes + n)) n += 8;
    if (n + 8 >= size && !HasControlByte<uint64_t>(bytes + size - 8)) return size;
  } else if (size >= 4) {
    bool clean = !HasControlByte<uint32_t>(bytes) && !HasControlByte<uint32_t>(bytes + size - 4);
    if (clean) return size;
  }
  while (n < size && static_cast<unsigned char>(bytes[n]) >= 32) ++n;
  return n;
}

// Printable bytes land in the cells as ShowCharacter would put them one by
// one, a row at a time.
void ShowCharacters(Console& c, std::string_view text) {
  ScreenModel& m = c.Model;
  auto colour = static_cast<unsigned char>(m.Colour);
  while (!text.empty()) {
    if (m.Column == kWaitingColumn) NewLine(c);
    int row = m.Row - 1, column = m.Column - 1;
    size_t n = std::min(text.size(), static_cast<size_t>(kScreenColumns - column));
    Cell* cells = &m.Cells[row][column];
    for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<unsigned char>(text[i]), colour};
    if (c.Mode == ConsoleMode::Terminal) {  // plain mode never renders cells
      std::memset(&c.Dirty[row][column], 1, n);
      c.RowDirty[row] = true;
    }
    m.Column += static_cast<int>(n);
    text.remove_prefix(n);
  }
}

void BellNow(Console& c) {
  Render(c);
  c.Out += '\a';
  WriteOut(c);
}

void PutCharacter(Console& c, unsigned char ch) {
  ScreenModel& m = c.Model;
  if (ch >= 32 || (ch < 7) || ch == 8 || (ch >= 14 && ch <= 27)) {
    ShowCharacter(c, ch);
    return;
  }
  if (m.Column == kWaitingColumn && ch >= 28) m.Column = kScreenColumns;
  switch (ch) {
    case 7:
      if (c.Mode == ConsoleMode::Terminal) BellNow(c);
      break;
    case 9:
      do ShowCharacter(c, ' ');
      while (m.Column != kWaitingColumn && (m.Column - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      NewLine(c);
      break;
    case 11:
      m.Row = m.Column = 1;
      break;
    case 12:
      ClearScrollingRows(c);
      break;
    case 28:
      if (m.Column < kScreenColumns) ++m.Column;
      break;
    case 29:
      if (m.Column > 1) --m.Column;
      break;
    case 30:
      if (m.Row > 1) --m.Row;
      break;
    case 31:
      if (m.Row < kScreenRows - 1) ++m.Row;
      break;
  }
}

void AppendPlain(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      AppendPlainBytes(text.data() + start, i - start);
      AppendPlainBytes("\r\n", 2);
      start = i + 1;
    }
  }
  AppendPlainBytes(text.data() + start, text.size() - start);
}

}  // namespace

void StartConsole() {
  Console& c = TheConsole();
  const Env& env = TheEnv();
  c = Console{};
  g_plain.Length = 0;
  c.Mode = env.StdoutIsTerminal() ? ConsoleMode::Terminal : ConsoleMode::Plain;
  c.Utf8 = c.Mode == ConsoleMode::Terminal && env.LocaleIsUtf8();
  MarkAllUnknown(c);
  if (c.Mode == ConsoleMode::Terminal) {
    c.Out += "\x1b[?25l\x1b[1;24r";  // hidden cursor; rows 1 to 24 scroll
  }
}

ConsoleMode CurrentConsoleMode() { return TheConsole().Mode; }

const ScreenModel& Screen() { return TheConsole().Model; }

void ClearScreen() {
  Console& c = TheConsole();
  ClearScrollingRows(c);
  BlankRow(c, kScreenRows);
  if (c.Mode == ConsoleMode::Terminal) {
    // One erase instead of 2000 blanks: the terminal now shows the model.
    SetTerminalColour(c, c.Model.Colour);
    c.Out += "\x1b[2J";
    for (int r = 0; r < kScreenRows; ++r) {
      for (int col = 0; col < kScreenColumns; ++col) c.Shown[r][col] = c.Model.Cells[r][col];
    }
    std::memset(c.Dirty, 0, sizeof c.Dirty);
    std::memset(c.RowDirty, 0, sizeof c.RowDirty);
    c.TerminalRow = c.TerminalColumn = 0;
  }
  MaybeRender(c);
}

void SetColour(int colour) {
  if (colour < 0 || colour > 31) Raise(kIllegalFunctionCall);
  TheConsole().Model.Colour = colour;
}

void Locate(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    Raise(kIllegalFunctionCall);
  }
  Console& c = TheConsole();
  c.Model.Row = row;
  c.Model.Column = column;
}

void Print(std::string_view text, bool lineEnd) {
  Console& c = TheConsole();
  // The fit rule: an item longer than what is left of the row starts a new one.
  int left = kScreenColumns - c.Model.Column + 1;
  if (static_cast<long>(text.size()) > left && c.Model.Column != 1) NewLine(c);
  size_t printable = PrintableRun(text);
  ShowCharacters(c, text.substr(0, printable));
  for (char ch : text.substr(printable)) PutCharacter(c, static_cast<unsigned char>(ch));
  if (lineEnd) NewLine(c);
  if (c.Mode == ConsoleMode::Plain) {
    if (printable == text.size()) {
      AppendPlainBytes(text.data(), text.size());  // no CR or LF in it to write as CR LF
    } else {
      AppendPlain(text);
    }
    if (lineEnd) AppendPlainBytes("\r\n", 2);
  }
  MaybeRender(c);
}

void Beep() {
  Console& c = TheConsole();
  if (c.Mode == ConsoleMode::Plain) {
    AppendPlainBytes("\a", 1);
    return;
  }
  BellNow(c);
}

void FlushConsole() { Render(TheConsole()); }

void ShowPendingChanges() {
  Console& c = TheConsole();
  if (c.Mode == ConsoleMode::Terminal && c.Rendered) Render(c);
}

void HandConsoleOver() {
  Console& c = TheConsole();
  Render(c);
  if (c.Mode == ConsoleMode::Terminal) {
    // The child's output moves the cursor: a signal from here on restores
    // the terminal but leaves the cursor where the child put it.
    constexpr char kRestoreInPlace[] = "\x1b[0m\x1b[r\x1b[?25h";
    TheEnv().SetSignalRestore(kRestoreInPlace, sizeof kRestoreInPlace - 1);
    char sequence[64];
    c.Out.append(sequence, UsableTerminal(c, "\x1b[0;37;40m", sequence));
    WriteOut(c);
  }
}

void TakeConsoleBack() {
  Console& c = TheConsole();
  if (c.Mode == ConsoleMode::Plain) return;
  int row = 0, column = 0;
  bool answered = TheEnv().AskCursorPosition(&row, &column);
  // The child wrote where we cannot see: nothing is redrawn over it.
  MarkAllUnknown(c);
  c.Out += "\x1b[1;24r\x1b[?25l";
  // The child may have left a background set: a scroll from here fills black.
  SetTerminalColour(c, c.Model.Colour);
  if (!answered) {
    c.TerminalRow = c.TerminalColumn = 0;
    return;
  }
  c.Model.Row = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
  c.Model.Column = column < 1 ? 1 : (column > kScreenColumns ? kScreenColumns : column);
}

void RestoreConsole() {
  Console& c = TheConsole();
  Render(c);
  if (c.Mode == ConsoleMode::Terminal) {
    char sequence[64];
    c.Out.append(sequence, UsableTerminal(c, "\x1b[0m", sequence));
  }
  WriteOut(c);
}

}  // namespace zv
