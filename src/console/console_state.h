// The console's state, shared by the console's front end, the count rows and
// the hand-over to a child; with the front end's steps the hand-over uses.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/screen_model.h"
#include "console/terminal_view.h"
#include "host/env.h"

namespace zv {

struct Console {
  ScreenModel Model;
  ConsoleMode Mode = ConsoleMode::Plain;
  TerminalView View;
  // The terminal settings the run wants now; they are applied only while
  // the run is in the foreground.
  TerminalMode Wanted = TerminalMode::AsFound;
  bool HandedOver = false;
  // The window does not show the model (the run was in the background or
  // stopped, the window was resized, a child drew on it): the next frame
  // takes the terminal back and repaints in full.
  bool Lost = false;
  // Bytes of a frame were dropped unsent: the terminal may be left inside
  // an escape sequence, which CAN ends.
  bool Cut = false;
  // The cursor query's answer is still to come: it is taken before the end.
  bool ReportOwed = false;
  // A signal that ends the key wait leaves the cursor on a fresh line.
  bool WaitingForKey = false;
  uint64_t LastRender = 0;
  bool Rendered = false;
  unsigned Prints = 0;
};

extern Console g_console;

// Everything shown now, waiting for the terminal as long as it takes.
void Render(Console& c);
// Whether the run may draw: only while its group is the terminal's
// foreground group. When it may not, the window is lost.
bool MayDraw(Console& c);
// What waits for the terminal is dropped; the next frame repaints in full.
void LoseWindow(Console& c);
// The bytes a signal that ends or stops the run writes, for the state now.
void UpdateSignalRestore(Console& c);
// What waits for the terminal, written whole.
void WriteOut(Console& c);
// The settings the run wants, applied while it is in the foreground.
void WantTerminal(Console& c, TerminalMode mode);
void HideCursorIfOwned(Console& c);
void ReadWindowSize(Console& c);

}  // namespace zv
