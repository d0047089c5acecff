// The console: the bytes of plain mode and the escape sequences of terminal
// mode, with the host replaced by a test double that keeps everything
// written.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/fake_terminal.h"
#include "../support/mini_terminal.h"
#include "../support/unit_support.h"
#include "base/run_error.h"
#include "base/text.h"
#include "files/text_writer.h"
#include "host/env.h"

namespace zv {
namespace {

using namespace std::string_literals;

void Start(ConsoleMode mode, bool utf8 = true, int rows = 25, int columns = 80) {
  FakeTerminal fake;
  fake.Terminal = mode == ConsoleMode::Terminal;
  fake.Utf8 = utf8;
  fake.Rows = rows;
  fake.Columns = columns;
  InstallFakeTerminal(fake);
  StartConsole();
}

// The characters of a screen row, columns `from` to `to`.
std::string RowText(int row, int from = 1, int to = kScreenColumns) {
  std::string text;
  for (int col = from; col <= to; ++col)
    text += static_cast<char>(Screen().Cells[row - 1][col - 1].Character);
  return text;
}

std::string Blank(size_t n) { return std::string(n, ' '); }

void ExpectCursor(int row, int column) {
  EXPECT_EQ(Screen().Row, row);
  EXPECT_EQ(Screen().Column, column);
}

TEST(ConsoleTest, LocateOffTheScreenIsAnIllegalFunctionCall) {
  struct Case {
    int row, column, error;
  } cases[] = {
      {1, 1, 0},
      {25, 80, 0},
      {24, 1, 0},
      {0, 1, kIllegalFunctionCall},
      {26, 1, kIllegalFunctionCall},
      {1, 0, kIllegalFunctionCall},
      {1, 81, kIllegalFunctionCall},
      {-1, -1, kIllegalFunctionCall},
  };
  Start(ConsoleMode::Plain);
  Locate(3, 4);
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Locate(c.row, c.column); }), c.error) << c.row << "," << c.column;
    if (c.error != 0) {
      ExpectCursor(3, 4);
    }
    Locate(3, 4);
  }
}

TEST(ConsoleTest, BeepLeavesTheScreenAsItWas) {
  Start(ConsoleMode::Terminal);
  ClearScreen();
  Locate(7, 9);
  Print("ab", false);
  Beep();
  ExpectCursor(7, 11);
  EXPECT_EQ(RowText(7), Blank(8) + "ab" + Blank(70));
  InstallEnv(PosixEnv());
}

// ---- plain mode ----

class PlainConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(ConsoleMode::Plain); }
  void TearDown() override { InstallEnv(PosixEnv()); }
};

TEST_F(PlainConsoleTest, WritesThePrintedBytesAlone) {
  ClearScreen();
  SetColour(14);
  Locate(6, 23);
  Print(std::string(58, 'a'), false);
  Print("b", false);  // the fit rule's new line writes nothing
  Locate(1, 1);
  SetColour(20);
  Print("x\ry\nz\r\n", true);
  Beep();
  Print("bell\a\t\x01\x1b\xb0", false);
  Print(std::string(200, 'w'), false);  // and nor does the wrap
  Print(" 7 ", true);
  RestoreConsole();
  EXPECT_EQ(g_fake.Written, std::string(58, 'a') + "b" + "x\r\ny\r\nz\r\n\r\n\r\n" + "\a" +
                                "bell\a\t\x01\x1b\xb0" + std::string(200, 'w') + " 7 \r\n");
  EXPECT_TRUE(g_fake.SignalRestore.empty());
}

// Until then every write ends on a 64 KiB boundary of all that was written,
// which a file takes for less.
TEST_F(PlainConsoleTest, EverythingIsWrittenByTheEnd) {
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    Locate(10, 30);
    Print(NumberText(i), true);
    expected += NumberText(i) + "\r\n";
  }
  FlushConsole();
  EXPECT_EQ(g_fake.Written.size(), expected.size());
  EXPECT_TRUE(g_fake.Written == expected);
  ASSERT_GT(g_fake.WriteEnds.size(), 2u);
  for (size_t i = 0; i + 1 < g_fake.WriteEnds.size(); ++i) {
    EXPECT_EQ(g_fake.WriteEnds[i] % kWriteBoundary, 0u) << i;
  }
}

// Placed lines against the prints they stand for, in both modes: the same
// bytes in plain mode, the same cells, cursor and colour in either.
TEST(ConsoleTest, PlacedLinesShowAsTheirPrints) {
  const std::string wide(70, 'w');
  const std::string wideCr = wide + "\r";
  const std::vector<std::vector<PlacedLine>> cases = {
      {{5, 1, 15, "Processing: "}, {5, 23, 11, "Games"}, {7, 60, 13, "Long"}},
      // A CR, a LF, a bell and a tab in lines before the last; a wide line wraps.
      {{3, 1, 2, "a\rb\nc"}, {4, 75, 3, wide}, {2, 2, 4, "bell\a\t."}, {6, 1, 5, "end"}},
      // Vertical tab and form feed act on the cursor; the next Locate undoes it.
      {{9, 9, 6, "x\vy"}, {24, 70, 7, "scrolls the rows"}, {1, 1, 8, "\f"}, {8, 8, 9, "last"}},
      // The last line decides the cursor, also through its own line end.
      {{10, 10, 1, "one"}, {24, 1, 31, wideCr}},
  };
  for (ConsoleMode mode : {ConsoleMode::Plain, ConsoleMode::Terminal}) {
    for (const std::vector<PlacedLine>& lines : cases) {
      SCOPED_TRACE(testing::Message() << (mode == ConsoleMode::Plain ? "plain " : "terminal ")
                                      << lines.front().Text);
      Start(mode);
      for (const PlacedLine& line : lines) {
        SetColour(line.Colour);
        Locate(line.Row, line.Column);
        Print(line.Text, true);
      }
      FlushConsole();
      ScreenModel printed = Screen();
      std::string printedBytes = g_fake.Written;
      Start(mode);
      PrintPlacedLines(lines);
      FlushConsole();
      EXPECT_EQ(Screen().Row, printed.Row);
      EXPECT_EQ(Screen().Column, printed.Column);
      EXPECT_EQ(Screen().Colour, printed.Colour);
      if (mode == ConsoleMode::Plain) {
        EXPECT_EQ(g_fake.Written, printedBytes);
      } else {
        EXPECT_TRUE(std::equal(&printed.Cells[0][0], &printed.Cells[0][0] + sizeof printed.Cells /
                                                                              sizeof(Cell),
                               &Screen().Cells[0][0]));
      }
    }
  }
  InstallEnv(PosixEnv());
}

// ---- terminal mode ----

// The attributes in effect when `text` was first written.
Attributes AttributesOf(const std::string& out, const std::string& text) {
  Attributes attributes;
  for (const Piece& piece : Pieces(out)) {
    if (piece.Sequence && piece.Bytes.back() == 'm') ApplySgr(attributes, piece.Bytes);
    if (!piece.Sequence && piece.Bytes.find(text) != std::string::npos) return attributes;
  }
  ADD_FAILURE() << "never written: " << text;
  return attributes;
}

std::string Utf8(char32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallEnv(PosixEnv()); }
};

TEST_F(TerminalConsoleTest, StartsWithRows1To24AsTheScrollingRegion) {
  Start(ConsoleMode::Terminal);
  EXPECT_TRUE(g_fake.Written.empty());  // nothing before the first operation
  ClearScreen();
  Print("banner", false);
  FlushConsole();
  size_t region = g_fake.Written.find("\x1b[1;24r");
  ASSERT_NE(region, std::string::npos);
  EXPECT_LT(region, g_fake.Written.find("banner"));
  EXPECT_LT(region, g_fake.Written.find("\x1b[2J"));
}

TEST_F(TerminalConsoleTest, Cp437GlyphsAsUtf8) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {0x01, 0x263A}, {0x08, 0x25D8}, {0x0E, 0x266B}, {0x14, 0x00B6}, {0x1B, 0x2190},
      {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9B, 0x00A2}, {0xA8, 0x00BF}, {0xB0, 0x2591},
      {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE0, 0x03B1}, {0xEC, 0x221E}, {0xF8, 0x00B0},
      {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    Start(ConsoleMode::Terminal, true);
    ClearScreen();
    std::string text = "<";
    text += static_cast<char>(c.byte);
    text += '>';
    Print(text, false);
    FlushConsole();
    std::string shown = Utf8(c.glyph);
    shown.insert(shown.begin(), '<');
    shown += '>';
    EXPECT_TRUE(Contains(g_fake.Written, shown)) << int{c.byte};
  }
}

TEST_F(TerminalConsoleTest, EightBitLocaleGetsPrintableBytesRawAndNoControl) {
  Start(ConsoleMode::Terminal, false);
  ClearScreen();
  Print("<\xb0\xc4\xdb\xa0\xff~>", false);
  std::string controls;
  for (int b = 0; b < 32; ++b) {
    if (b != 7 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13)
      controls += static_cast<char>(b);
  }
  Locate(3, 1);
  Print(controls, false);
  Locate(4, 1);
  std::string c1;
  for (int b = 127; b < 160; ++b) c1 += static_cast<char>(b);
  Print("[" + c1 + "]", false);
  FlushConsole();
  EXPECT_TRUE(Contains(g_fake.Written, "<\xb0\xc4\xdb\xa0\xff~>"));
  EXPECT_TRUE(Contains(g_fake.Written, std::string(controls.size(), '?')));
  EXPECT_TRUE(Contains(g_fake.Written, "[" + std::string(c1.size(), '?') + "]"));
  // Outside the control sequences no C0, DEL or C1 byte is written.
  for (const Piece& piece : Pieces(g_fake.Written)) {
    if (piece.Sequence) continue;
    for (char ch : piece.Bytes) {
      auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE((byte >= 32 && byte < 127) || byte >= 160) << int{byte};
    }
  }
}

TEST_F(TerminalConsoleTest, ColoursAsSgrOnBlack) {
  struct Case {
    int colour, foreground;
    bool blink;
  } cases[] = {
      {0, 30, false},  {1, 34, false},  {2, 32, false},  {3, 36, false},  {4, 31, false},
      {5, 35, false},  {6, 33, false},  {7, 37, false},  {8, 90, false},  {9, 94, false},
      {10, 92, false}, {11, 96, false}, {12, 91, false}, {13, 95, false}, {14, 93, false},
      {15, 97, false}, {16, 30, true},  {20, 31, true},  {25, 94, true},  {31, 97, true},
  };
  Start(ConsoleMode::Terminal);
  ClearScreen();
  int row = 1;
  for (const Case& c : cases) {
    SetColour(c.colour);
    Locate(row++, 1);
    Print("colour" + std::to_string(c.colour) + ".", false);
  }
  FlushConsole();
  for (const Case& c : cases) {
    Attributes attributes = AttributesOf(g_fake.Written, "colour" + std::to_string(c.colour) + ".");
    EXPECT_EQ(attributes.Foreground, c.foreground) << c.colour;
    EXPECT_EQ(attributes.Background, 40) << c.colour;
    EXPECT_EQ(attributes.Blink, c.blink) << c.colour;
  }
}

TEST_F(TerminalConsoleTest, BeepShowsWhatWasPrintedThenRings) {
  Start(ConsoleMode::Terminal);
  ClearScreen();
  Print("before", false);
  Beep();
  ASSERT_TRUE(Contains(g_fake.Written, "\a"));
  EXPECT_LT(g_fake.Written.find("before"), g_fake.Written.find('\a'));
}

TEST_F(TerminalConsoleTest, RestoreLeavesTheTerminalUsable) {
  Start(ConsoleMode::Terminal);
  ClearScreen();
  SetColour(28);
  Locate(10, 20);
  Print("abc", false);
  RestoreConsole();
  const std::string tail = "\x1b[0m\x1b[r\x1b[10;23H\x1b[?25h";
  ASSERT_GE(g_fake.Written.size(), tail.size());
  EXPECT_EQ(g_fake.Written.substr(g_fake.Written.size() - tail.size()), tail);
  EXPECT_LT(g_fake.Written.find("abc"), g_fake.Written.size() - tail.size());
  // What a signal would write at this moment does the same.
  EXPECT_EQ(g_fake.SignalRestore, tail);
}

TEST_F(TerminalConsoleTest, UpdatesWithinTheRenderIntervalDoNotAddOutput) {
  // The clock stands still, so all the updates fall in one render interval.
  auto bytesFor = [](int updates) {
    Start(ConsoleMode::Terminal);
    ClearScreen();
    Print("Files:", false);
    for (int i = 1; i <= updates; ++i) {
      Locate(20, 10);
      SetColour(i % 2 ? 14 : 15);
      Print(NumberText(100000 + i % 7), false);
    }
    FlushConsole();
    EXPECT_TRUE(Contains(g_fake.Written, std::to_string(100000 + updates % 7)));
    return g_fake.Written.size();
  };
  size_t few = bytesFor(7);
  size_t many = bytesFor(100000);
  EXPECT_LE(many, few + 16) << few << " bytes for 7 updates, " << many << " for 100000";
}

// ---- the terminal shows the model ----

// Blank cells look alike in every colour but a blinking one.
bool LooksAlike(const Cell& shown, const Cell& model) {
  if (shown.Character != model.Character) return false;
  if (model.Character == ' ') return true;
  return shown.Colour == model.Colour;
}

// The window shows the model's top-left part, or the rows up to the
// cursor's row when the window has fewer; the cursor is where the model's is.
void ExpectTerminalShowsTheModel(const MiniTerminal& terminal, const char* when) {
  int rows = std::min(terminal.Rows(), kScreenRows);
  int columns = std::min(terminal.Columns(), kScreenColumns);
  int top = Screen().Row > rows ? Screen().Row - rows : 0;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= columns; ++col) {
      const Cell& model = Screen().Cells[top + row - 1][col - 1];
      const Cell shown = terminal.At(row, col);
      ASSERT_TRUE(LooksAlike(shown, model))
          << when << ": window row " << row << " column " << col << " shows '" << shown.Character
          << "' in " << int{shown.Colour} << ", the model's row " << top + row << " holds '"
          << model.Character << "' in " << int{model.Colour};
    }
  }
  int column = std::min({Screen().Column, kScreenColumns, terminal.Columns()});
  EXPECT_EQ(terminal.Row(), Screen().Row - top) << when;
  EXPECT_EQ(terminal.Column(), column) << when;
  EXPECT_EQ(terminal.Wraps(), 0) << when << ": the terminal wrapped a row";
  EXPECT_EQ(terminal.ScrollUps(), 0) << when << ": ESC [ S scrolls nothing on a VT100";
}

// A run-like sequence: banner, many progress updates, a scrolling file list
// and a status row, rendered now and then (the clock steps by `step` ms on
// every reading) and once more at the end. The terminal is fed at each
// step, or with feedAtEnd everything at once (frames may be cut anywhere).
void PlayProgress(uint64_t step, MiniTerminal& terminal, const char* when, bool feedAtEnd = false) {
  auto tick = [&] {
    g_fake.Now += step;
    if (feedAtEnd) return;
    terminal.Feed(g_fake.Written);
    g_fake.Written.clear();
  };
  SetColour(15);
  ClearScreen();
  Print("Zorvane", true);
  SetColour(9);
  Print(std::string(79, '\xcd'), true);
  for (int area = 1; area <= 40; ++area) {
    SetColour(11);
    Locate(4, 1);
    Print("Area " + NumberText(area) + std::string(static_cast<size_t>(area % 30), '.'), false);
    Locate(25, 1);
    SetColour(16 + area % 16);
    Print("status" + NumberText(area * 3), false);
    Locate(10, 1);
    for (int line = 0; line < 30; ++line) {
      SetColour(line % 16);
      Print("file" + std::to_string(area * 100 + line) + "\t" +
                std::string(static_cast<size_t>(line * 3 % 70), 'x'),
            true);
      Locate(24, 1);
      tick();
    }
    Print(std::string(static_cast<size_t>(area * 7 % 160), '\xb0'), false);
    tick();
  }
  FlushConsole();
  terminal.Feed(g_fake.Written);
  g_fake.Written.clear();
  ExpectTerminalShowsTheModel(terminal, when);
}

TEST_F(TerminalConsoleTest, TheTerminalShowsTheModelAfterEveryFlush) {
  for (uint64_t step : {uint64_t{0}, uint64_t{1}, uint64_t{7}, uint64_t{41}}) {
    Start(ConsoleMode::Terminal, false);
    MiniTerminal terminal;
    std::string when = "clock step " + std::to_string(step);
    PlayProgress(step, terminal, when.c_str());
    // And again on the same terminal, from where the first run left it.
    PlayProgress(step, terminal, (when + ", second run").c_str());
  }
}

// A terminal that takes output slowly or not at all while the run goes on:
// once the screen must be complete, it shows the model all the same.
TEST_F(TerminalConsoleTest, ATerminalSlowToTakeOutputShowsTheModelInTheEnd) {
  for (size_t takes : {size_t{0}, size_t{1}, size_t{7}, size_t{200}}) {
    for (uint64_t step : {uint64_t{1}, uint64_t{41}}) {
      Start(ConsoleMode::Terminal, false);
      g_fake.TakesWithoutWaiting = takes;
      MiniTerminal terminal;
      std::string when = "takes " + std::to_string(takes) + ", clock step " + std::to_string(step);
      PlayProgress(step, terminal, when.c_str(), true);
    }
  }
}

struct WindowSize {
  int Rows, Columns;
};
constexpr WindowSize kWindows[] = {{1, 40},  {2, 80},  {5, 20},   {10, 40}, {20, 60},
                                   {24, 80}, {25, 80}, {43, 132}, {60, 200}};

TEST_F(TerminalConsoleTest, EveryWindowShowsItsPartOfTheModel) {
  for (WindowSize window : kWindows) {
    for (uint64_t step : {uint64_t{0}, uint64_t{41}}) {
      Start(ConsoleMode::Terminal, false, window.Rows, window.Columns);
      MiniTerminal terminal(window.Rows, window.Columns);
      std::string when = std::to_string(window.Columns) + "x" + std::to_string(window.Rows) +
                         ", clock step " + std::to_string(step);
      PlayProgress(step, terminal, when.c_str());
      // The cursor back on row 8, as after the progress rows: the window
      // follows it up.
      Locate(8, 1);
      Print("here", true);
      FlushConsole();
      terminal.Feed(g_fake.Written);
      g_fake.Written.clear();
      ExpectTerminalShowsTheModel(terminal, (when + ", back on row 9").c_str());
    }
  }
}

TEST_F(TerminalConsoleTest, AResizeRepaintsForTheNewSize) {
  Start(ConsoleMode::Terminal, false);
  MiniTerminal terminal;
  PlayProgress(41, terminal, "before");
  for (WindowSize window : kWindows) {
    g_fake.Rows = window.Rows;
    g_fake.Columns = window.Columns;
    g_fake.Events = kTerminalResized;
    // A terminal keeps what it can of its cells; the repaint must not rely on it.
    terminal.Resize(window.Rows, window.Columns);
    terminal.Feed("\x1b[1;1Hgarbage\x1b[3;3Hmore");
    ShowPendingChanges();
    terminal.Feed(g_fake.Written);
    g_fake.Written.clear();
    std::string when = std::to_string(window.Columns) + "x" + std::to_string(window.Rows);
    ExpectTerminalShowsTheModel(terminal, when.c_str());
    // And the run goes on in the new size, scrolling included.
    PlayProgress(41, terminal, (when + ", run on").c_str());
  }
}

TEST_F(TerminalConsoleTest, ContinuedAfterAStopTakesTheTerminalBackAndRepaints) {
  Start(ConsoleMode::Terminal, false);
  MiniTerminal terminal;
  PlayProgress(41, terminal, "before the stop");
  g_fake.Modes.clear();
  // The shell drew meanwhile.
  terminal.Feed("\x1b[0m\x1b[r\x1b[25;1H$ fg\n");
  g_fake.Events = kTerminalContinued;
  ShowPendingChanges();
  EXPECT_EQ(g_fake.Modes, std::vector<TerminalMode>{TerminalMode::NoEcho});
  EXPECT_TRUE(Contains(g_fake.Written, "\x1b[?25l")) << "cursor hidden again";
  terminal.Feed(g_fake.Written);
  ExpectTerminalShowsTheModel(terminal, "after fg");
}

TEST_F(TerminalConsoleTest, TheTerminalSettingsOverTheRun) {
  Start(ConsoleMode::Terminal);
  g_fake.CursorRow = 20;
  g_fake.CursorColumn = 7;
  ClearScreen();
  Print("run", true);
  HandConsoleOver();
  TakeConsoleBack();
  ExpectCursor(20, 7);
  RestoreConsole();
  using M = TerminalMode;
  EXPECT_EQ(g_fake.Modes, (std::vector<M>{M::NoEcho, M::AsFound, M::Raw, M::NoEcho, M::AsFound}));
}

TEST_F(TerminalConsoleTest, InTheBackgroundNoCursorQueryNoHiddenCursor) {
  FakeTerminal fake;
  fake.Foreground = false;
  fake.CursorRow = 20;
  fake.CursorColumn = 7;
  InstallFakeTerminal(fake);
  StartConsole();
  ClearScreen();
  Locate(8, 1);
  HandConsoleOver();
  TakeConsoleBack();
  ExpectCursor(8, 1);  // the model's own cursor
  RestoreConsole();
  EXPECT_EQ(g_fake.CursorQueries, 0);
  EXPECT_FALSE(Contains(g_fake.Written, "\x1b[?25l"));
  EXPECT_FALSE(CanWaitForKey());
}

TEST(ConsoleModeTest, TermUnsetEmptyOrDumbIsPlainMode) {
  struct Case {
    bool terminal;
    const char* term;
    ConsoleMode mode;
  } cases[] = {
      {true, "xterm", ConsoleMode::Terminal}, {true, "linux", ConsoleMode::Terminal},
      {true, nullptr, ConsoleMode::Plain},    {true, "", ConsoleMode::Plain},
      {true, "dumb", ConsoleMode::Plain},     {false, "xterm", ConsoleMode::Plain},
  };
  for (const Case& c : cases) {
    FakeTerminal fake;
    fake.Terminal = c.terminal;
    fake.Term = c.term;
    InstallFakeTerminal(fake);
    StartConsole();
    ClearScreen();
    Print("text", true);
    RestoreConsole();
    // Terminal mode draws with escape sequences; plain mode writes the text alone.
    EXPECT_EQ(g_fake.Written.find("\x1b[") != std::string::npos, c.mode == ConsoleMode::Terminal)
        << (c.term ? c.term : "unset");
    if (c.mode == ConsoleMode::Plain) {
      EXPECT_EQ(g_fake.Written, "text\r\n") << (c.term ? c.term : "unset");
      for (TerminalMode mode : g_fake.Modes) EXPECT_EQ(mode, TerminalMode::AsFound);
    }
  }
  InstallEnv(PosixEnv());
}

}  // namespace
}  // namespace zv
