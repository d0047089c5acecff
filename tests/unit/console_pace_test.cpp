// When the console writes to the terminal and how long it waits for it: a
// frame at most every render interval on the clock, never a wait while the
// run goes on, everything once the screen must be complete. And the plain
// bytes of a labelled row, which plain mode writes without the cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../support/fake_terminal.h"
#include "base/text.h"
#include "console/count_rows.h"
#include "console/console.h"
#include "host/env.h"

namespace zv {
namespace {

int g_framesOffered = 0;

// The fake terminal, counting the writes that do not wait.
void StartCountingTerminal(size_t takes) {
  FakeTerminal fake;
  fake.TakesWithoutWaiting = takes;
  InstallFakeTerminal(fake);
  Env env = FakeTerminalEnv();
  env.WriteConsoleNow = [](const char* bytes, size_t size) {
    ++g_framesOffered;
    size_t taken = std::min(size, g_fake.TakesWithoutWaiting);
    g_fake.Written.append(bytes, taken);
    return taken;
  };
  InstallEnv(env);
  g_framesOffered = 0;
  StartConsole();
  ClearScreen();
}

// A running count printed `prints` times, the clock moving 1 ms every 4,
// then a last text where every cell changes, with the clock standing.
constexpr const char* kLast = "ALL-DONE";
void PrintCounts(int prints) {
  for (int i = 1; i <= prints; ++i) {
    SetColour(12);
    Locate(7, 28);
    Print(std::string(4, static_cast<char>('a' + i % 26)) + NumberText(i), true);
    if (i % 4 == 0) ++g_fake.Now;
  }
  Locate(7, 28);
  Print(kLast, true);
}

class ConsolePaceTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallEnv(PosixEnv()); }
};

TEST_F(ConsolePaceTest, AtMostOneFrameEachRenderIntervalOnTheClock) {
  StartCountingTerminal(SIZE_MAX);
  uint64_t start = g_fake.Now;
  PrintCounts(40000);  // 10 seconds on the clock
  uint64_t elapsed = g_fake.Now - start;
  EXPECT_LE(g_framesOffered, static_cast<int>(elapsed / 40) + 2);
  EXPECT_GE(g_framesOffered, static_cast<int>(elapsed / 40) / 2);  // and it does show progress
  size_t during = g_fake.Written.size();
  FlushConsole();
  EXPECT_NE(g_fake.Written.find(kLast, during), std::string::npos);
  EXPECT_LT(g_fake.Written.size() - during, 100u);  // the end adds only the last changes
}

TEST_F(ConsolePaceTest, ATerminalThatTakesNothingGetsNoNewFramesAndLosesNothing) {
  StartCountingTerminal(SIZE_MAX);
  PrintCounts(40000);
  FlushConsole();
  size_t flowing = g_fake.Written.size();

  StartCountingTerminal(0);
  PrintCounts(40000);  // returns, however long the terminal takes nothing
  EXPECT_EQ(g_fake.Written, "");
  EXPECT_EQ(g_fake.SignalRestore.substr(0, 1), "\x18");  // a frame may wait cut short
  FlushConsole();                                        // the end waits for the terminal
  EXPECT_NE(g_fake.Written.find(kLast), std::string::npos);
  // One frame that waited, then the changes since: far less than the frames
  // a terminal that takes everything gets.
  EXPECT_LT(g_fake.Written.size(), flowing / 4);
}

// In plain mode the same bytes, in terminal mode the same screen, and in
// both the same cursor and colour as the calls one by one.
TEST_F(ConsolePaceTest, CountRowsLeaveWhatTheSingleCallsWould) {
  struct Case {
    const char* name;
    int row, column;
    std::string label;
    int64_t first, last;
  } cases[] = {
      {"the file count, through new digits", 7, 28, "Total files:", 1, 1200},
      {"one row", 7, 28, "Total files:", 700038, 700038},
      {"up to column 80", 7, 61, "Total files:", 999990, 999999},
      {"the widest value does not fit", 7, 61, "Total files:", 999990, 1000001},
      {"the label does not fit", 3, 75, "Total files:", 1, 3},
      {"on row 23", 23, 1, "a", 1, 3},
      {"on row 24 it scrolls", 24, 1, "a", 1, 3},
      {"on row 25", 25, 5, "a", 1, 3},
      {"a line break in the label", 7, 28, "Total\rfiles:", 1, 3},
      {"a tab in the label", 7, 28, "\tTotal:", 1, 3},
      {"through zero", 7, 28, "Total files:", -3, 3},
      {"from zero, through new digits", 7, 28, "Total files:", 0, 101},
      {"from within a decade", 7, 28, "Total files:", 1237, 1263},
      {"more rows than the output holds at once", 7, 28, "Total files:", 3, 23456},
      {"into nineteen digits", 7, 28, "Total files:", 999999999999999998, 1000000000000000001},
      {"the largest counts", 7, 28, "Total files:", INT64_MAX - 4, INT64_MAX - 1},
  };
  auto start = [](bool terminal) {
    FakeTerminal fake;
    fake.Terminal = terminal;
    InstallFakeTerminal(fake);
    StartConsole();
    ClearScreen();
    Locate(3, 9);
    SetColour(4);
    Print(std::string(200, '#'), false);  // cells for the rows to land on
  };
  for (bool terminal : {false, true}) {
    for (const Case& c : cases) {
      std::string when = std::string(c.name) + (terminal ? ", terminal" : ", plain");
      start(terminal);
      for (int64_t value = c.first; value <= c.last; ++value) {
        SetColour(15);
        Locate(c.row, c.column);
        Print(c.label, false);
        SetColour(12);
        Print(NumberText(value), true);
      }
      FlushConsole();
      std::string expected = g_fake.Written;
      ScreenModel single = Screen();

      start(terminal);
      CountText count = CountWithLabel(c.label);
      PrintCountRows(c.row, c.column, 15, 12, count, c.first, c.last);
      FlushConsole();
      if (!terminal) {
        EXPECT_EQ(g_fake.Written, expected) << when;
      }
      EXPECT_EQ(std::memcmp(Screen().Cells, single.Cells, sizeof single.Cells), 0) << when;
      EXPECT_EQ(Screen().Row, single.Row) << when;
      EXPECT_EQ(Screen().Column, single.Column) << when;
      EXPECT_EQ(Screen().Colour, single.Colour) << when;
    }
  }
}

}  // namespace
}  // namespace zv
