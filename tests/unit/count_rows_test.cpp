// The count rows against their simple form: the number text raised in place
// against NumberText, and PrintCountRows against SetColour, Locate, Print,
// SetColour and Print for each value (in plain mode the same bytes, in
// terminal mode the same screen, in both the same cursor and colour).
#include "console/count_rows.h"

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

class CountRowsTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallEnv(PosixEnv()); }
};

// A count raised one by one, and the steps that are not one up (one of them
// to the same value).
TEST(CountText, IsTheNumberTextOfEveryValue) {
  const int64_t values[] = {
      0,         1, 2, 9,  10,  99,    100,   101,   999,    1000,    5,        4,
      -1,        0, 1, -9, -10, 32767, 32768, 99999, 100000, 9999999, 10000000, INT64_MAX - 1,
      INT64_MAX, 7, 7};
  CountText count = CountWithLabel("Total files:");
  for (int64_t value : values) {
    std::string_view text = CountTextOf(count, value);
    EXPECT_EQ(text, NumberText(value)) << value;
    EXPECT_EQ(std::string_view(count.Room, 12 + text.size()), "Total files:" + NumberText(value));
  }
  for (int64_t value = 0; value <= 100000; ++value) {
    ASSERT_EQ(CountTextOf(count, value), NumberText(value)) << value;
  }
  EXPECT_EQ(LabelOf(count), "Total files:");
}

// In plain mode the same bytes, in terminal mode the same screen, and in
// both the same cursor and colour as the calls one by one.
TEST_F(CountRowsTest, LeaveWhatTheSingleCallsWould) {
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
