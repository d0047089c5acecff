// Who owns the terminal: a run in the background draws nothing and is
// repainted once it is in the foreground; a window lost to a stop, a resize
// or a child is repainted with nothing of the old frame sent first; the
// cursor query's late answer is taken before the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fake_terminal.h"
#include "console/console.h"
#include "host/env.h"

namespace zv {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class ConsoleOwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTerminal();
    StartConsole();
  }
  void TearDown() override { InstallEnv(PosixEnv()); }

  // What was written since the last call.
  static std::string Taken() {
    std::string written = g_fake.Written;
    g_fake.Written.clear();
    return written;
  }

  static void ShowSomeProgress(int n) {
    Locate(5, 1);
    Print("Processing area " + std::to_string(n), true);
    FlushConsole();
  }
};

TEST_F(ConsoleOwnershipTest, ABackgroundRunDrawsNothingUntilItIsInTheForeground) {
  g_fake.Foreground = false;
  g_fake.CursorRow = 20;
  g_fake.CursorColumn = 1;
  StartConsole();
  ClearScreen();
  ShowSomeProgress(1);
  HandConsoleOver();
  TakeConsoleBack();
  ShowSomeProgress(2);
  Beep();
  EXPECT_EQ(Taken(), "\a") << "no clear, no region, no cursor move";
  EXPECT_EQ(g_fake.SignalRestore, "") << "a signal writes nothing over the shell";
  EXPECT_EQ(g_fake.CursorQueries, 0);

  // fg: the shell hands the terminal over and continues the run.
  g_fake.Foreground = true;
  g_fake.Events = kTerminalContinued;
  ShowPendingChanges();
  std::string repaint = Taken();
  EXPECT_TRUE(Contains(repaint, "\x1b[?25l\x1b[1;24r")) << "cursor hidden, the run's region";
  EXPECT_TRUE(Contains(repaint, "\x1b[2J"));
  EXPECT_TRUE(Contains(repaint, "area")) << "the model kept up meanwhile";
  EXPECT_EQ(g_fake.Modes.back(), TerminalMode::NoEcho);
  EXPECT_FALSE(g_fake.SignalRestore.empty());
}

TEST_F(ConsoleOwnershipTest, SentToTheBackgroundTheRunStopsDrawing) {
  ClearScreen();
  ShowSomeProgress(1);
  Taken();
  // Ctrl-Z, then bg: continued, but the shell keeps the terminal.
  g_fake.Foreground = false;
  g_fake.Events = kTerminalContinued;
  ShowSomeProgress(2);
  RestoreConsole();
  EXPECT_EQ(Taken(), "");
  EXPECT_EQ(g_fake.SignalRestore, "");
}

TEST_F(ConsoleOwnershipTest, AFlushRightAfterAContinueRepaints) {
  ClearScreen();
  ShowSomeProgress(1);
  Taken();
  g_fake.Events = kTerminalContinued;
  Print("one more", false);  // too soon for a frame of its own
  FlushConsole();
  EXPECT_TRUE(Contains(Taken(), "\x1b[2J")) << "the shell drew meanwhile";
}

TEST_F(ConsoleOwnershipTest, AResizeOnABackedUpTerminalDropsTheOldFrame) {
  g_fake.TakesWithoutWaiting = 5;
  ClearScreen();
  Locate(5, 1);
  Print("a long line of progress that the terminal takes only five bytes of", true);
  ShowPendingChanges();
  Taken();
  g_fake.TakesWithoutWaiting = SIZE_MAX;
  g_fake.Rows = 10;
  g_fake.Events = kTerminalResized;
  ShowPendingChanges();
  // CAN ends the sequence the cut frame may have left open; nothing else of
  // that frame follows before the repaint.
  std::string after = Taken();
  EXPECT_EQ(after.substr(0, 7), "\x18\x1b[?25l") << after;
  EXPECT_TRUE(Contains(after, "\x1b[2J"));
}

TEST_F(ConsoleOwnershipTest, AStopOrResizeDuringTheChildRepaintsWithoutAsking) {
  for (unsigned events : {kTerminalResized, kTerminalContinued}) {
    SetUp();
    g_fake.CursorRow = 20;
    g_fake.CursorColumn = 5;
    ClearScreen();
    Locate(8, 1);
    HandConsoleOver();
    g_fake.Events = events;
    Taken();
    TakeConsoleBack();
    FlushConsole();
    EXPECT_EQ(g_fake.CursorQueries, 0) << events;
    EXPECT_EQ(Screen().Row, 8) << "the model's cursor stands";
    EXPECT_TRUE(Contains(Taken(), "\x1b[2J")) << events;
  }
}

TEST_F(ConsoleOwnershipTest, AnAnswerWithoutAPositionRepaints) {
  struct Case {
    int Row;
    CursorAnswer Answer;
    int Late;
  } cases[] = {
      {0, CursorAnswer::Late, 1},
      {20, CursorAnswer::Unusable, 0},
      {20, CursorAnswer::NotAsked, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    g_fake.CursorRow = c.Row;
    g_fake.CursorColumn = 1;
    g_fake.Answer = c.Answer;
    ClearScreen();
    Locate(8, 1);
    HandConsoleOver();
    Taken();
    TakeConsoleBack();
    RestoreConsole();
    EXPECT_TRUE(Contains(Taken(), "\x1b[2J")) << c.Row;
    EXPECT_EQ(Screen().Row, 8);
    EXPECT_EQ(g_fake.LateReportsTaken, c.Late);
    // The late answer is read without line editing, then the settings found.
    std::vector<TerminalMode> end(g_fake.Modes.end() - 2, g_fake.Modes.end());
    if (c.Late) {
      EXPECT_EQ(end, (std::vector{TerminalMode::Raw, TerminalMode::AsFound}));
    }
  }
}

TEST_F(ConsoleOwnershipTest, ASignalAtTheKeyWaitLeavesTheCursorOnAFreshLine) {
  ClearScreen();
  Locate(12, 1);
  Print("Hit any key to return to system", false);
  WaitForAnyKey();
  const std::string& restore = g_fake.RestoreAtKeyWait;
  ASSERT_GE(restore.size(), 2u);
  EXPECT_TRUE(Contains(restore, "\x1b[12;32H")) << restore;
  EXPECT_EQ(restore.substr(restore.size() - 2), "\r\n");
  EXPECT_NE(g_fake.SignalRestore.substr(g_fake.SignalRestore.size() - 2), "\r\n")
      << "only while the key is waited for";
}

}  // namespace
}  // namespace zv
