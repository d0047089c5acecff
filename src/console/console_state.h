// The console's state, shared by the console's front end and the count rows.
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
  uint64_t LastRender = 0;
  bool Rendered = false;
  unsigned Prints = 0;
};

extern Console g_console;

}  // namespace zv
