#include "console/screen_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {
namespace {

void MarkChanged(ScreenModel& m, int row, int column, size_t count) {
  if (!m.TrackChanges) return;
  std::memset(&m.Changed[row - 1][column - 1], 1, count);
  m.RowChanged[row - 1] = true;
}

void BlankRow(ScreenModel& m, int row) {
  if (!m.KeepCells) return;
  Cell blank{' ', static_cast<unsigned char>(m.Colour)};
  std::fill(std::begin(m.Cells[row - 1]), std::end(m.Cells[row - 1]), blank);
  MarkChanged(m, row, 1, kScreenColumns);
}

// Rows 1 to 24 move up one row, their change marks with them, and row 24
// comes in blank. The view scrolls the terminal for it, so the new blank
// row counts as shown.
void ScrollUp(ScreenModel& m) {
  if (!m.KeepCells) return;
  constexpr size_t kMoved = kScrollingRows - 1;
  std::memmove(m.Cells[0], m.Cells[1], sizeof(Cell) * kScreenColumns * kMoved);
  Cell blank{' ', static_cast<unsigned char>(m.Colour)};
  std::fill(std::begin(m.Cells[kMoved]), std::end(m.Cells[kMoved]), blank);
  if (!m.TrackChanges) return;
  std::memmove(m.Changed[0], m.Changed[1], sizeof(bool) * kScreenColumns * kMoved);
  std::memmove(m.RowChanged, m.RowChanged + 1, sizeof(bool) * kMoved);
  std::memset(m.Changed[kMoved], 0, kScreenColumns);
  m.RowChanged[kMoved] = false;
  ++m.Scrolls;
}

void ClearScrollingRows(ScreenModel& m) {
  for (int row = 1; row <= kScrollingRows; ++row) BlankRow(m, row);
  m.Row = m.Column = 1;
}

// Printable bytes land in the cells a row at a time, as they would one by one.
void ShowCharacters(ScreenModel& m, std::string_view text) {
  auto colour = static_cast<unsigned char>(m.Colour);
  while (!text.empty()) {
    if (m.Column == kWaitingColumn) NewLine(m);
    size_t n = std::min(text.size(), static_cast<size_t>(kWaitingColumn - m.Column));
    if (m.KeepCells) {
      Cell* cells = &m.Cells[m.Row - 1][m.Column - 1];
      for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<unsigned char>(text[i]), colour};
      MarkChanged(m, m.Row, m.Column, n);
    }
    m.Column += static_cast<int>(n);
    text.remove_prefix(n);
  }
}

void ShowCharacter(ScreenModel& m, unsigned char character) {
  ShowCharacters(m, std::string_view(reinterpret_cast<const char*>(&character), 1));
}

// A byte below 32 that does not show as its glyph.
bool Acts(unsigned char ch) { return ch == 7 || (ch >= 9 && ch <= 13) || ch >= 28; }

void PutControl(ScreenModel& m, unsigned char ch) {
  if (!Acts(ch)) {
    ShowCharacter(m, ch);
    return;
  }
  if (m.Column == kWaitingColumn && ch >= 28) m.Column = kScreenColumns;
  switch (ch) {
    case 7:
      ++m.Bells;
      break;
    case 9:
      do ShowCharacter(m, ' ');
      while (m.Column != kWaitingColumn && (m.Column - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      NewLine(m);
      break;
    case 11:
      m.Row = m.Column = 1;
      break;
    case 12:
      ClearScrollingRows(m);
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
      if (m.Row < kScrollingRows) ++m.Row;
      break;
  }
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

constexpr size_t kBlock = 16;

// Whether a byte below 32 is among the kBlock bytes at `bytes`: such a byte
// is its own minimum with 31.
bool HasControlByteInBlock(const char* bytes) {
#if defined(__SSE2__)
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(31)), block);
  return _mm_movemask_epi8(low) != 0;
#else
  return HasControlByte<uint64_t>(bytes) || HasControlByte<uint64_t>(bytes + 8);
#endif
}

}  // namespace

size_t PrintableRun(std::string_view text) {
  const char* bytes = text.data();
  size_t size = text.size(), n = 0;
  // Whole blocks while they are clean; the last block may overlap the one
  // before it. From a block with a control byte on, bytes one by one.
  if (size >= kBlock) {
    while (n + kBlock < size && !HasControlByteInBlock(bytes + n)) n += kBlock;
    if (n + kBlock >= size && !HasControlByteInBlock(bytes + size - kBlock)) return size;
  } else if (size >= 8) {
    if (!HasControlByte<uint64_t>(bytes) && !HasControlByte<uint64_t>(bytes + size - 8)) {
      return size;
    }
  } else if (size >= 4) {
    if (!HasControlByte<uint32_t>(bytes) && !HasControlByte<uint32_t>(bytes + size - 4)) {
      return size;
    }
  }
  while (n < size && static_cast<unsigned char>(bytes[n]) >= 32) ++n;
  return n;
}

void ClearModel(ScreenModel& m) {
  ClearScrollingRows(m);
  BlankRow(m, kScreenRows);
}

void FitItem(ScreenModel& m, size_t length) {
  auto left = static_cast<size_t>(kWaitingColumn - m.Column);
  if (length > left && m.Column != 1) NewLine(m);
}

void PutText(ScreenModel& m, std::string_view text) {
  while (!text.empty()) {
    size_t printable = PrintableRun(text);
    ShowCharacters(m, text.substr(0, printable));
    if (printable == text.size()) return;
    PutControl(m, static_cast<unsigned char>(text[printable]));
    text.remove_prefix(printable + 1);
  }
}

void PutPrintable(ScreenModel& m, std::string_view text) { ShowCharacters(m, text); }

void NewLine(ScreenModel& m) {
  m.Column = 1;
  if (m.Row < kScrollingRows) {
    ++m.Row;
    return;
  }
  m.Row = kScrollingRows;
  ScrollUp(m);
}

void PrintItem(ScreenModel& m, std::string_view text, bool lineEnd) {
  FitItem(m, text.size());
  PutText(m, text);
  if (lineEnd) NewLine(m);
}

}  // namespace zv
