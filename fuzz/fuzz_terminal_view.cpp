// The console's operations in any order, in windows of any size, with
// resizes, stops, the background, a child's output and terminals that take
// only part of each write; the bytes written are replayed on a small VT
// terminal with xterm's rules. Whenever everything has been sent, every
// visible cell shows the model's, the cursor stands where the model's does,
// and nothing was ever written past the last column without repositioning.
#include <algorithm>
#include <cstdint>
#include <string>

#include "../tests/support/fake_terminal.h"
#include "../tests/support/mini_terminal.h"
#include "console/console.h"
#include "fuzz_support.h"

using namespace zv;
using namespace zv::fuzz;

namespace {

// The input, read as a sequence of operations and their arguments.
struct Input {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  bool Done() const { return At >= Size; }
  uint8_t Byte() { return At < Size ? Data[At++] : 0; }
};

// Blank cells look alike in every colour, since the background is black.
bool LooksAlike(const Cell& shown, const Cell& model) {
  if (shown.Character != model.Character) return false;
  return model.Character == ' ' || shown.Colour == model.Colour;
}

// The window shows the model's top-left part, or the rows up to the
// cursor's row when it has fewer.
void CheckShowsTheModel(const MiniTerminal& terminal) {
  int rows = std::min(terminal.Rows(), kScreenRows);
  int columns = std::min(terminal.Columns(), kScreenColumns);
  int top = Screen().Row > rows ? Screen().Row - rows : 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Check(LooksAlike(terminal.At(row, column), Screen().Cells[top + row - 1][column - 1]),
            "a visible cell does not show the model's");
    }
  }
  Check(terminal.Row() == Screen().Row - top, "the cursor is on another row");
  Check(terminal.Column() == std::min({Screen().Column, kScreenColumns, terminal.Columns()}),
        "the cursor is in another column");
}

// Wraps that another program's output made.
int g_foreignWraps = 0;

void Replay(MiniTerminal& terminal) {
  terminal.Feed(g_fake.Written);
  g_fake.Written.clear();
  Check(terminal.Wraps() == g_foreignWraps, "a character was written past the last column");
  Check(terminal.ScrollUps() == 0, "ESC [ S was sent");
}

// What the shell or a child writes on the window meanwhile.
void ForeignOutput(MiniTerminal& terminal, const std::string& bytes) {
  terminal.Feed(bytes);
  g_foreignWraps = terminal.Wraps();
}

// Printable text, now and then with a control byte that acts in the model.
std::string TextOf(Input& in) {
  static const char kActing[] = {'\n', '\r', '\t', 11, 12, 28, 29, 30, 31};
  std::string text;
  for (int n = in.Byte() % 100; n > 0 && !in.Done(); --n) {
    uint8_t b = in.Byte();
    text += b < 16 ? kActing[b % sizeof kActing] : static_cast<char>(32 + b % 95);
  }
  return text;
}

// A new window size; the terminal has taken what came before at the old one
// and keeps nothing reliable of its cells.
void Resize(Input& in, MiniTerminal& terminal) {
  Replay(terminal);
  g_fake.Rows = 1 + in.Byte() % 60;
  g_fake.Columns = 1 + in.Byte() % 200;
  g_fake.Events |= kTerminalResized;
  terminal.Resize(g_fake.Rows, g_fake.Columns);
  ForeignOutput(terminal, "\x1b[1;1Hleft over\x1b[3;3Hmore");
}

// Stopped and continued: the shell drew meanwhile.
void StopAndContinue(MiniTerminal& terminal) {
  Replay(terminal);
  ForeignOutput(terminal, "\x1b[0m\x1b[r\x1b[30;1H$ fg\n");
  g_fake.Events |= kTerminalContinued;
}

// A child that writes lines of its own; the terminal gives no cursor answer,
// so the run repaints.
void RunChild(Input& in, MiniTerminal& terminal) {
  HandConsoleOver();
  Replay(terminal);
  ForeignOutput(terminal, "  adding: ALLFILES.TXT\n" + TextOf(in));
  if (in.Byte() % 2) g_fake.Events |= kTerminalResized;
  TakeConsoleBack();
}

void Step(Input& in, MiniTerminal& terminal) {
  switch (in.Byte() % 12) {
    case 0: ClearScreen(); break;
    case 1: SetColour(in.Byte() % 32); break;
    case 2: Locate(1 + in.Byte() % kScreenRows, 1 + in.Byte() % kScreenColumns); break;
    case 3: {
      bool lineEnd = in.Byte() % 2;
      Print(TextOf(in), lineEnd);
      break;
    }
    case 4: Resize(in, terminal); break;
    case 5: {
      uint8_t b = in.Byte();
      g_fake.TakesWithoutWaiting = b == 255 ? SIZE_MAX : b;
      break;
    }
    case 6: g_fake.Now += in.Byte(); break;
    case 7: ShowPendingChanges(); break;
    case 8: StopAndContinue(terminal); break;
    case 9: RunChild(in, terminal); break;
    case 10:
      // To the background and back: the shell continues it in the foreground.
      g_fake.Foreground = !g_fake.Foreground;
      if (g_fake.Foreground) StopAndContinue(terminal);
      break;
    default:
      FlushConsole();
      Replay(terminal);
      if (g_fake.Foreground) CheckShowsTheModel(terminal);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FakeTerminal fake;
  fake.Utf8 = false;  // one byte a cell on the replaying terminal
  fake.Rows = 1 + data[0] % 60;
  fake.Columns = 1 + data[1] % 200;
  InstallFakeTerminal(fake);
  StartConsole();
  MiniTerminal terminal(fake.Rows, fake.Columns);
  g_foreignWraps = 0;
  Input in{data + 2, size - 2};
  while (!in.Done()) Step(in, terminal);
  g_fake.Foreground = true;
  StopAndContinue(terminal);
  FlushConsole();
  Replay(terminal);
  CheckShowsTheModel(terminal);
  return 0;
}
