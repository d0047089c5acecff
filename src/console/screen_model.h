// The 80 x 25 colour text screen as the program sees it: cells, cursor,
// colour and the print rules (the fit rule, the cursor that waits beyond
// column 80, control bytes, scrolling of rows 1 to 24). No host calls: the
// terminal view shows it, plain mode does not need it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
// The cursor column after a character was written in column 80: it waits
// beyond the row until the next character makes a new line.
constexpr int kWaitingColumn = kScreenColumns + 1;
// Rows 1 to 24 scroll; row 25 never does.
constexpr int kScrollingRows = kScreenRows - 1;

struct Cell {
  unsigned char Character = ' ';
  unsigned char Colour = 7;
  bool operator==(const Cell&) const = default;
};

struct ScreenModel {
  Cell Cells[kScreenRows][kScreenColumns];
  int Row = 1;
  int Column = 1;
  int Colour = 7;
  // Without KeepCells only the cursor and the colour are kept (plain mode,
  // where no cell is ever shown); the cells then stay as they were.
  bool KeepCells = true;
  // What the terminal view has not taken yet: the cells written and how
  // often rows 1 to 24 scrolled. Kept only when TrackChanges is set.
  bool TrackChanges = false;
  bool Changed[kScreenRows][kScreenColumns] = {};
  bool RowChanged[kScreenRows] = {};
  uint64_t Scrolls = 0;
  // Bells printed (byte 7) that the console has not sounded yet.
  unsigned Bells = 0;
};

// Rows 1 to 25 blank in the current colour, the cursor at row 1, column 1.
void ClearModel(ScreenModel& m);
// The fit rule: an item longer than what is left of the row, printed
// anywhere but at column 1, starts on the next row.
void FitItem(ScreenModel& m, size_t length);
// The characters of an item at the cursor; bytes below 32 act (the bell's
// sound is the caller's, it moves nothing here).
void PutText(ScreenModel& m, std::string_view text);
// PutText for a text known to hold no byte below 32.
void PutPrintable(ScreenModel& m, std::string_view text);
// Column 1 of the next row; from row 24 or 25, rows 1 to 24 scroll up.
void NewLine(ScreenModel& m);
// One printed item: the fit rule, its characters, and the line end if asked.
void PrintItem(ScreenModel& m, std::string_view text, bool lineEnd);
// How many bytes from the start of `text` are printable (32 and up).
size_t PrintableRun(std::string_view text);

}  // namespace zv
