// The console: every print goes to the 80 x 25 screen model; terminal mode
// shows the model on the terminal, plain mode writes the printed bytes alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/screen_model.h"

namespace zv {

enum class ConsoleMode { Plain, Terminal };

// Chooses the mode from standard output and TERM; nothing is written yet.
void StartConsole();
const ScreenModel& Screen();

void ClearScreen();
void SetColour(int colour);
// Rows 1 to 25 and columns 1 to 80; anything else is an illegal function call.
void Locate(int row, int column);
void Print(std::string_view text, bool lineEnd);
// A text printed with a line end at its own place and in its own colour.
struct PlacedLine {
  int Row;
  int Column;
  int Colour;
  std::string_view Text;
  // Known to hold no byte below 32 (a fixed text, a number): not looked through.
  bool Printable = false;
};
// Whether a text holds no byte below 32, for a fixed text at compile time.
constexpr bool IsPrintable(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 32) return false;
  }
  return true;
}
// For each in turn: SetColour, Locate and Print(text, true). In plain mode a
// line of printable bytes before the last costs little more than its bytes:
// the next line's Locate undoes whatever it did to the cursor.
void PrintPlacedLines(std::span<const PlacedLine> lines);
void Beep();

// Everything shown so far reaches the terminal now.
void FlushConsole();
// Before work that may take long (a block read): what waits is shown once
// the render interval has passed, so the screen never stays far behind.
void ShowPendingChanges();
// Around a child program: ordinary colours, full scrolling region, the
// terminal's own settings and a visible cursor for it; afterwards the
// cursor is taken from the terminal.
void HandConsoleOver();
void TakeConsoleBack();
// The terminal left usable: attributes reset, full scrolling region, cursor
// where the model has it, the terminal's settings as found, nothing cleared.
void RestoreConsole();
// Whether a key can be waited for: standard input and output are terminals
// and the run is in the foreground.
bool CanWaitForKey();
// Shows everything and waits for one key, without echo or Enter; keys typed
// before the wait do not count.
void WaitForAnyKey();

}  // namespace zv
