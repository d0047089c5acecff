// The 80 x 25 colour text screen. Every console rule of the program applies
// to the screen model; terminal mode shows the model on the terminal, plain
// mode writes the printed bytes alone.
#pragma once

#include <string_view>

namespace zv {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
// The cursor column after a character was written in column 80: it waits
// beyond the row until the next character makes a new line.
constexpr int kWaitingColumn = kScreenColumns + 1;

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
};

enum class ConsoleMode { Plain, Terminal };

// Chooses the mode from standard output; the screen is not touched yet.
void StartConsole();
ConsoleMode CurrentConsoleMode();
const ScreenModel& Screen();

void ClearScreen();
void SetColour(int colour);
// Rows 1 to 25 and columns 1 to 80; anything else is an illegal function call.
void Locate(int row, int column);
void Print(std::string_view text, bool lineEnd);
void Beep();

// Everything shown so far reaches the terminal now.
void FlushConsole();
// The same in terminal mode, before work that may take long (a block read):
// the screen never stays behind while the run waits.
void ShowPendingChanges();
// Around a child program: ordinary colours, full scrolling region and a
// visible cursor for it; afterwards the cursor is taken from the terminal.
void HandConsoleOver();
void TakeConsoleBack();
// The terminal left usable: attributes reset, full scrolling region, cursor
// where the model has it, nothing cleared.
void RestoreConsole();

}  // namespace zv
