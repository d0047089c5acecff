// The terminal handed to a child program and taken back when it has ended.
#include <algorithm>

#include "console/console.h"
#include "console/console_state.h"
#include "host/env.h"

namespace zv {

void HandConsoleOver() {
  Console& c = g_console;
  Render(c);
  if (c.Mode == ConsoleMode::Plain) return;
  if (MayDraw(c)) {
    // The child's output moves the cursor: a signal from here on restores
    // the terminal but leaves the cursor where the child put it (saved
    // around the region reset, which homes it).
    constexpr char kRestoreInPlace[] =
        "\x1b[0m\x1b"
        "7\x1b[r\x1b"
        "8\x1b[?25h";
    TheEnv().SetSignalRestore(kRestoreInPlace, sizeof kRestoreInPlace - 1);
    char sequence[64];
    c.View.Out.append(sequence, UsableTerminal(c.View, c.Model, "\x1b[0;37;40m", sequence));
    // In a window taller than the screen the child scrolls rows 1 to 25
    // only, as on the PC screen.
    if (c.View.Rows > kScreenRows) {
      c.View.Out +=
          "\x1b"
          "7\x1b[1;25r\x1b"
          "8";
    }
    WriteOut(c);
  }
  WantTerminal(c, TerminalMode::AsFound);
  c.HandedOver = true;
}

namespace {

// The cursor where the child left it, told by the terminal: the run draws
// on from there, over what the child wrote.
void TakeCursorFromTerminal(Console& c, int row, int column) {
  c.Model.Row = std::clamp(c.View.Top + row, 1, kScreenRows);
  c.Model.Column = std::clamp(column, 1, kScreenColumns);
  // The child wrote where we cannot see: nothing is redrawn over it.
  ViewTakenBack(c.View, c.Model);
  HideCursorIfOwned(c);
  SetRunRegion(c.View);
  // The child may have left a background set: a scroll from here fills black.
  SetViewColour(c.View, c.Model.Colour);
}

}  // namespace

void TakeConsoleBack() {
  Console& c = g_console;
  if (c.Mode == ConsoleMode::Plain) return;
  const Env& env = TheEnv();
  c.HandedOver = false;
  unsigned events = env.TakeTerminalEvents();
  if (events & kTerminalResized) ReadWindowSize(c);
  // After a resize or a stop the window no longer shows what the child
  // wrote where it wrote it, and in the background nothing may be asked:
  // then the model's cursor stands and the window is repainted.
  CursorAnswer answer = CursorAnswer::NotAsked;
  int row = 0, column = 0;
  if (events == 0 && !c.Lost && env.InForeground()) {
    WantTerminal(c, TerminalMode::Raw);
    answer = env.AskCursorPosition(&row, &column);
  }
  WantTerminal(c, TerminalMode::NoEcho);
  c.ReportOwed = answer == CursorAnswer::Late;
  if (answer == CursorAnswer::Position) {
    TakeCursorFromTerminal(c, row, column);
  } else {
    LoseWindow(c);
  }
  UpdateSignalRestore(c);
}

}  // namespace zv
