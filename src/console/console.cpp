#include "console/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/run_error.h"
#include "console/console_state.h"
#include "console/plain_writer.h"
#include "host/env.h"

namespace zv {

// A namespace-scope object, so no call pays for a first-use check; nothing
// prints before main.
Console g_console;

namespace {

// Changes reach the terminal at most this often; everything is shown before
// a child program, a pause, a beep and the end.
constexpr uint64_t kRenderIntervalMillis = 40;
// The clock is read once in this many prints.
constexpr unsigned kPrintsPerClockReading = 32;

// TERM unset, empty or "dumb": the terminal takes no escape sequences.
bool TermTakesSequences(const char* term) {
  return term && *term && std::strcmp(term, "dumb") != 0;
}

}  // namespace

void WriteOut(Console& c) {
  WritePlain();
  if (c.View.Out.empty()) return;
  TheEnv().WriteConsole(c.View.Out.data(), c.View.Out.size());
  c.View.Out.clear();
}

void UpdateSignalRestore(Console& c) {
  // A window that is not ours gets nothing.
  if (c.Lost) {
    TheEnv().SetSignalRestore("", 0);
    return;
  }
  // A frame the terminal has taken only in part may end inside an escape
  // sequence: CAN cancels it before the restoring bytes.
  const char* attributes = c.View.Out.empty() ? "\x1b[0m" : "\x18\x1b[0m";
  char sequence[64 + 2];
  size_t size = UsableTerminal(c.View, c.Model, attributes, sequence);
  if (c.WaitingForKey) {
    sequence[size++] = '\r';
    sequence[size++] = '\n';
  }
  TheEnv().SetSignalRestore(sequence, size);
}

// What waits for the terminal is dropped: the window will be repainted.
void LoseWindow(Console& c) {
  c.Cut |= !c.View.Out.empty();
  c.View.Out.clear();
  c.Lost = true;
}

// The run draws only while its group is the terminal's foreground group;
// meanwhile the model goes on and the window is repainted once it is.
bool MayDraw(Console& c) {
  if (TheEnv().InForeground()) return true;
  LoseWindow(c);
  UpdateSignalRestore(c);
  return false;
}

namespace {

// What waits for the terminal, as much as it takes now; true when it has
// taken all of it.
bool SendWithoutWaiting(Console& c) {
  std::string& out = c.View.Out;
  if (out.empty()) return true;
  out.erase(0, TheEnv().WriteConsoleNow(out.data(), out.size()));
  return out.empty();
}

}  // namespace

void WantTerminal(Console& c, TerminalMode mode) {
  c.Wanted = mode;
  TheEnv().SetTerminalMode(mode);
}

// The terminal belongs to the run only while it is in the foreground.
void HideCursorIfOwned(Console& c) {
  if (TheEnv().InForeground()) c.View.Out += "\x1b[?25l";
}

void ReadWindowSize(Console& c) {
  int rows = 0, columns = 0;
  if (!TheEnv().WindowSize(&rows, &columns) || rows < 1 || columns < 1) {
    rows = kScreenRows;
    columns = kScreenColumns;
  }
  c.View.Rows = rows;
  c.View.Columns = columns;
}

namespace {

// The next frame: what changed, or for a lost window the terminal taken
// back (settings, hidden cursor) and the window repainted in full.
void BuildFrame(Console& c) {
  if (!c.Lost) {
    RenderView(c.View, c.Model);
    return;
  }
  TheEnv().SetTerminalMode(c.Wanted);
  bool cancel = c.Cut || !c.View.Out.empty();
  c.View.Out.clear();
  if (cancel) c.View.Out += '\x18';
  c.View.Out += "\x1b[?25l";
  c.Lost = c.Cut = false;
  RepaintView(c.View, c.Model);
}

void NoteRender(Console& c) {
  c.LastRender = TheEnv().MonotonicMillis();
  c.Rendered = true;
}

// The events since the last look: a continued run takes the terminal back,
// and in terminal mode the window is lost. True when the window is lost.
bool NoteTerminalEvents(Console& c) {
  if (c.HandedOver) return false;  // the child's: taken when the run is back
  unsigned events = TheEnv().TakeTerminalEvents();
  if (events == 0) return false;
  if (c.Mode == ConsoleMode::Plain) {
    if (events & kTerminalContinued) TheEnv().SetTerminalMode(c.Wanted);
    return false;
  }
  ReadWindowSize(c);
  LoseWindow(c);
  return true;
}

}  // namespace

// Everything shown now, waiting for the terminal as long as it takes: before
// a child, a pause, a beep and the end.
void Render(Console& c) {
  NoteRender(c);
  if (c.Mode == ConsoleMode::Plain) {
    WritePlain();
    return;
  }
  NoteTerminalEvents(c);
  if (!MayDraw(c)) return;
  BuildFrame(c);
  WriteOut(c);
  UpdateSignalRestore(c);
}

namespace {

// While the run goes on: a new frame only once the terminal has taken the
// last one, and never a wait for it.
void RenderWithoutWaiting(Console& c) {
  if (!MayDraw(c)) return;
  if (SendWithoutWaiting(c)) {
    NoteRender(c);
    BuildFrame(c);
    SendWithoutWaiting(c);
  }
  UpdateSignalRestore(c);
}

// A run continued after a stop repaints, since the shell drew meanwhile;
// a resize repaints for the new size. Either way what the old frame had left
// unsent is dropped.
void TakeTerminalEvents(Console& c) {
  if (NoteTerminalEvents(c)) {
    RenderWithoutWaiting(c);
    c.LastRender = TheEnv().MonotonicMillis();
  }
}

bool RenderIntervalPassed(const Console& c) {
  return !c.Rendered || TheEnv().MonotonicMillis() - c.LastRender >= kRenderIntervalMillis;
}

// Terminal mode: the events taken, and a frame once its interval has passed.
void RenderIfDue(Console& c) {
  TakeTerminalEvents(c);
  if (RenderIntervalPassed(c)) RenderWithoutWaiting(c);
}

void MaybeRender(Console& c) {
  if (c.Mode == ConsoleMode::Plain) {
    WritePlainIfFull();
    return;
  }
  if (c.Rendered && ++c.Prints % kPrintsPerClockReading != 0) return;
  RenderIfDue(c);
}

void Ring(Console& c) {
  Render(c);
  c.View.Out += '\a';
  WriteOut(c);
}

}  // namespace

void StartConsole() {
  Console& c = g_console;
  const Env& env = TheEnv();
  c = Console{};
  ResetPlainOutput();
  bool terminal = env.StdoutIsTerminal() && TermTakesSequences(env.GetEnvironment("TERM"));
  c.Mode = terminal ? ConsoleMode::Terminal : ConsoleMode::Plain;
  // No cell is ever shown in plain mode: the cursor alone decides bytes there.
  c.Model.KeepCells = terminal;
  if (!terminal) {
    // Plain text on a terminal: a stop, a signal or the background still
    // find the terminal handled (settings put back, never stopped by output).
    if (env.StdoutIsTerminal()) env.SetSignalRestore("", 0);
    return;
  }
  c.Model.TrackChanges = true;
  StartView(c.View, env.LocaleIsUtf8() ? GlyphSet::Cp437AsUtf8 : GlyphSet::EightBit, kScreenRows,
            kScreenColumns);
  ReadWindowSize(c);
  WantTerminal(c, TerminalMode::NoEcho);
  if (MayDraw(c)) {
    HideCursorIfOwned(c);
    SetRunRegion(c.View);
  }
  UpdateSignalRestore(c);
}

const ScreenModel& Screen() { return g_console.Model; }

void ClearScreen() {
  Console& c = g_console;
  ClearModel(c.Model);
  if (c.Mode == ConsoleMode::Terminal) ViewCleared(c.View, c.Model);
  MaybeRender(c);
}

void SetColour(int colour) {
  if (colour < 0 || colour > 31) Raise(kIllegalFunctionCall);
  g_console.Model.Colour = colour;
}

void Locate(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    Raise(kIllegalFunctionCall);
  }
  g_console.Model.Row = row;
  g_console.Model.Column = column;
}

namespace {

// Plain mode and a text with no byte below 32: the cursor moves by its length
// alone and its bytes go out as they are, one scan of it in all.
void PrintPlainText(Console& c, std::string_view text, bool lineEnd) {
  FitItem(c.Model, text.size());
  PutPrintable(c.Model, text);
  if (lineEnd) {
    NewLine(c.Model);
    AppendPlainLine(text);
  } else {
    AppendPlainBytes(text.data(), text.size());
  }
  WritePlainIfFull();
}

}  // namespace

void Print(std::string_view text, bool lineEnd) {
  Console& c = g_console;
  if (c.Mode == ConsoleMode::Plain && PrintableRun(text) == text.size()) {
    PrintPlainText(c, text, lineEnd);
    return;
  }
  PrintItem(c.Model, text, lineEnd);
  if (c.Mode == ConsoleMode::Plain) {
    AppendPlainItem(text, lineEnd);
  } else if (c.Model.Bells > 0) {
    c.Model.Bells = 0;
    Ring(c);
  }
  MaybeRender(c);
}

void PrintPlacedLines(std::span<const PlacedLine> lines) {
  Console& c = g_console;
  for (size_t i = 0; i < lines.size(); ++i) {
    const PlacedLine& line = lines[i];
    SetColour(line.Colour);
    Locate(line.Row, line.Column);
    bool plainText = c.Mode == ConsoleMode::Plain &&
                     (line.Printable || PrintableRun(line.Text) == line.Text.size());
    if (!plainText) {
      Print(line.Text, true);
    } else if (i + 1 == lines.size()) {
      PrintPlainText(c, line.Text, true);  // the model's cursor ends as after the Print
    } else {
      AppendPlainLine(line.Text);
      WritePlainIfFull();
    }
  }
}

void Beep() {
  Console& c = g_console;
  if (c.Mode == ConsoleMode::Plain) {
    AppendPlainBytes("\a", 1);
    return;
  }
  Ring(c);
}

void FlushConsole() { Render(g_console); }

void ShowPendingChanges() {
  Console& c = g_console;
  if (c.Mode == ConsoleMode::Terminal) RenderIfDue(c);
}

void RestoreConsole() {
  Console& c = g_console;
  Render(c);
  if (c.Mode == ConsoleMode::Terminal && MayDraw(c)) {
    char sequence[64];
    c.View.Out.append(sequence, UsableTerminal(c.View, c.Model, "\x1b[0m", sequence));
  }
  WriteOut(c);
  // A late answer to the cursor query would reach the shell as typed text.
  if (c.ReportOwed && TheEnv().InForeground()) {
    WantTerminal(c, TerminalMode::Raw);
    TheEnv().TakeLateCursorReport();
  }
  c.ReportOwed = false;
  WantTerminal(c, TerminalMode::AsFound);
}

bool CanWaitForKey() {
  const Env& env = TheEnv();
  return env.StdinIsTerminal() && env.StdoutIsTerminal() && env.InForeground();
}

void WaitForAnyKey() {
  Console& c = g_console;
  FlushConsole();
  TerminalMode before = c.Wanted;
  WantTerminal(c, TerminalMode::Raw);
  c.WaitingForKey = true;
  UpdateSignalRestore(c);
  // A stop or a resize interrupts the wait; it goes on afterwards. In the
  // background the read stops the run until it is in the foreground again.
  for (bool first = true; !TheEnv().WaitForKey(first); first = false) {
    TakeTerminalEvents(c);
    WriteOut(c);  // the repaint in full before the wait goes on
  }
  c.WaitingForKey = false;
  UpdateSignalRestore(c);
  WantTerminal(c, before);
}

}  // namespace zv
