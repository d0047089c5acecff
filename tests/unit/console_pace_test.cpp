// When the console writes to the terminal and how long it waits for it: a
// frame at most every render interval on the clock, never a wait while the
// run goes on, everything once the screen must be complete.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../support/fake_terminal.h"
#include "base/text.h"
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

}  // namespace
}  // namespace zv
