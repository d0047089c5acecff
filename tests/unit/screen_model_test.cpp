// The screen model alone: the print rules on the cells, the cursor and the
// colour, with no host behind it.
#include "console/screen_model.h"

#include <gtest/gtest.h>

// GCC 12 warns falsely about "text" + std::string (its bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cstring>
#include <string>

namespace zv {
namespace {

using namespace std::string_literals;

std::string Blank(size_t n) { return std::string(n, ' '); }

class ScreenModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearModel(m); }

  void Locate(int row, int column) {
    m.Row = row;
    m.Column = column;
  }
  void SetColour(int colour) { m.Colour = colour; }
  void Print(std::string_view text, bool lineEnd) { PrintItem(m, text, lineEnd); }

  // The characters of a screen row, columns `from` to `to`.
  std::string RowText(int row, int from = 1, int to = kScreenColumns) {
    std::string text;
    for (int col = from; col <= to; ++col)
      text += static_cast<char>(m.Cells[row - 1][col - 1].Character);
    return text;
  }

  void ExpectCursor(int row, int column) {
    EXPECT_EQ(m.Row, row);
    EXPECT_EQ(m.Column, column);
  }

  // Rows 1 to 25 each hold their own letter all across.
  void FillRows() {
    for (int row = 1; row <= kScreenRows; ++row) {
      Locate(row, 1);
      Print(std::string(80, static_cast<char>('a' + row - 1)), false);
    }
  }

  ScreenModel m;
};

TEST_F(ScreenModelTest, AnItemThatFitsFillsTheRowToColumn80) {
  FillRows();
  Locate(6, 23);
  Print(std::string(58, 'X'), false);
  EXPECT_EQ(RowText(6), std::string(22, 'f') + std::string(58, 'X'));
  ExpectCursor(6, kWaitingColumn);
  Print("next", false);
  EXPECT_EQ(RowText(7, 1, 5), "nextg");
  ExpectCursor(7, 5);
}

TEST_F(ScreenModelTest, AnItemThatDoesNotFitStartsOnTheNextRow) {
  FillRows();
  Locate(6, 23);
  Print(std::string(59, 'X'), false);
  EXPECT_EQ(RowText(6), std::string(80, 'f'));
  EXPECT_EQ(RowText(7), std::string(59, 'X') + std::string(21, 'g'));
  ExpectCursor(7, 60);

  // In column 1 no new line is made, however long the item.
  Locate(9, 1);
  Print(std::string(200, 'Y'), false);
  EXPECT_EQ(RowText(9), std::string(80, 'Y'));
  EXPECT_EQ(RowText(10), std::string(80, 'Y'));
  EXPECT_EQ(RowText(11), std::string(40, 'Y') + std::string(40, 'k'));
  ExpectCursor(11, 41);
}

TEST_F(ScreenModelTest, ALineEndWhileTheCursorWaitsMakesOneNewLine) {
  Locate(6, 1);
  Print(std::string(80, 'W'), true);
  ExpectCursor(7, 1);

  Locate(6, 71);
  Print(std::string(10, 'W'), false);
  ExpectCursor(6, kWaitingColumn);
  Print("", true);
  ExpectCursor(7, 1);

  Locate(6, 79);
  Print("", true);
  ExpectCursor(7, 1);
  Print("", true);
  ExpectCursor(8, 1);
}

TEST_F(ScreenModelTest, ControlCharactersAct) {
  struct Case {
    const char* name;
    int row, column;  // where the text is printed
    std::string text;
    int endRow, endColumn;
    int checkRow;  // a row to look at afterwards, and what it holds
    std::string rowText;
  } cases[] = {
      {"bell shows nothing", 3, 1, "a\ab", 3, 3, 3, "ab" + Blank(78)},
      {"tab from column 1", 3, 1, "\tx", 3, 10, 3, Blank(8) + "x" + Blank(71)},
      {"tab to the next 1+8k", 3, 1, "abc\tx\ty", 3, 18, 3, "abc     x       y" + Blank(63)},
      {"tab from a tab stop", 3, 9, "\t", 3, 17, 3, Blank(80)},
      {"tab at column 80", 3, 80, "\t", 3, kWaitingColumn, 3, Blank(80)},
      {"LF makes a new line", 3, 5, "a\nb", 4, 2, 4, "b" + Blank(79)},
      {"CR makes a new line", 3, 5, "a\rb", 4, 2, 3, Blank(4) + "a" + Blank(75)},
      {"CR LF makes two", 3, 5, "a\r\nb", 5, 2, 5, "b" + Blank(79)},
      {"11 goes home", 5, 5, "a\vb", 1, 2, 1, "b" + Blank(79)},
      {"28 moves right", 5, 5,
       "\x1c"
       "x",
       5, 7, 5, Blank(5) + "x" + Blank(74)},
      {"29 moves left", 5, 5,
       "\x1d"
       "x",
       5, 5, 5, Blank(3) + "x" + Blank(76)},
      {"30 moves up", 5, 5,
       "\x1e"
       "x",
       4, 6, 4, Blank(4) + "x" + Blank(75)},
      {"31 moves down", 5, 5,
       "\x1f"
       "x",
       6, 6, 6, Blank(4) + "x" + Blank(75)},
  };
  for (const Case& c : cases) {
    ClearModel(m);
    Locate(c.row, c.column);
    Print(c.text, false);
    EXPECT_EQ(m.Row, c.endRow) << c.name;
    EXPECT_EQ(m.Column, c.endColumn) << c.name;
    EXPECT_EQ(RowText(c.checkRow), c.rowText) << c.name;
  }
}

TEST_F(ScreenModelTest, OtherControlBytesShowAsGlyphs) {
  std::string glyphs =
      "\0\x01\x02\x03\x04\x05\x06\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x7f\xff"s;
  Locate(2, 1);
  Print(glyphs, false);
  EXPECT_EQ(RowText(2, 1, static_cast<int>(glyphs.size())), glyphs);
  ExpectCursor(2, static_cast<int>(glyphs.size()) + 1);
}

TEST_F(ScreenModelTest, FormFeedClearsRows1To24Only) {
  FillRows();
  SetColour(4);
  Locate(10, 10);
  Print("\fz", false);
  EXPECT_EQ(RowText(1), "z" + Blank(79));
  for (int row = 2; row < kScreenRows; ++row) EXPECT_EQ(RowText(row), Blank(80)) << row;
  EXPECT_EQ(m.Cells[11][40].Colour, 4);
  EXPECT_EQ(RowText(25), std::string(80, 'y'));
  ExpectCursor(1, 2);
}

TEST_F(ScreenModelTest, ClearScreenBlanksEveryRowInTheCurrentColour) {
  FillRows();
  SetColour(17);
  ClearModel(m);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& cell = m.Cells[row - 1][col - 1];
      ASSERT_EQ(cell.Character, ' ') << row << "," << col;
      ASSERT_EQ(cell.Colour, 17) << row << "," << col;
    }
  }
  ExpectCursor(1, 1);
}

TEST_F(ScreenModelTest, NewLineOnRow24ScrollsRows1To24) {
  FillRows();
  SetColour(3);
  Locate(24, 1);
  Print("bottom", true);
  EXPECT_EQ(RowText(1), std::string(80, 'b'));
  EXPECT_EQ(RowText(22), std::string(80, 'w'));
  EXPECT_EQ(RowText(23), "bottom" + std::string(74, 'x'));
  EXPECT_EQ(RowText(24), Blank(80));
  EXPECT_EQ(m.Cells[23][0].Colour, 3);
  EXPECT_EQ(RowText(25), std::string(80, 'y'));
  ExpectCursor(24, 1);

  // An item that does not fit on row 24 scrolls before it is written.
  Locate(24, 79);
  Print("abc", false);
  EXPECT_EQ(RowText(23), Blank(80));
  EXPECT_EQ(RowText(24), "abc" + Blank(77));
  ExpectCursor(24, 4);
}

TEST_F(ScreenModelTest, NewLineFromRow25GoesToRow24AndScrolls) {
  FillRows();
  Locate(25, 1);
  Print("status", true);
  EXPECT_EQ(RowText(25), "status" + std::string(74, 'y'));
  EXPECT_EQ(RowText(23), std::string(80, 'x'));
  EXPECT_EQ(RowText(24), Blank(80));
  EXPECT_EQ(RowText(1), std::string(80, 'b'));
  ExpectCursor(24, 1);

  // Writing past column 80 of row 25 continues on row 24 after a scroll.
  Locate(25, 1);
  Print(std::string(81, 'Z'), false);
  EXPECT_EQ(RowText(25), std::string(80, 'Z'));
  EXPECT_EQ(RowText(24), "Z" + Blank(79));
  EXPECT_EQ(RowText(23), Blank(80));
  ExpectCursor(24, 2);
}

TEST_F(ScreenModelTest, TextTakesTheCurrentColour) {
  for (int colour : {0, 7, 15, 16, 31}) {
    SetColour(colour);
    Locate(5, 1);
    Print("ab", false);
    EXPECT_EQ(m.Cells[4][0].Colour, colour);
    EXPECT_EQ(m.Cells[4][1].Colour, colour);
  }
}

// Texts of 1 to 40 bytes, clean or with one control byte at each offset,
// among bytes that all show (high ones included): the block-at-a-time scan
// stops exactly at the control byte, and the byte acts.
TEST_F(ScreenModelTest, AControlByteActsAtEveryOffset) {
  const std::string shown = "a\x80\x9f\xa0\xff ~\x7f"s;
  for (size_t length = 1; length <= 40; ++length) {
    std::string clean;
    for (size_t i = 0; i < length; ++i) clean += shown[i % shown.size()];
    EXPECT_EQ(PrintableRun(clean), length) << length;
    for (size_t at = 0; at < length; ++at) {
      for (char control : {'\0', '\a', '\n', '\x1b', '\x1f'}) {
        std::string text = clean;
        text[at] = control;
        EXPECT_EQ(PrintableRun(text), at) << "length " << length << ", control at " << at;
      }
      // A line feed there makes its new line.
      std::string text = clean;
      text[at] = '\n';
      ClearModel(m);
      Locate(3, 1);
      Print(text, false);
      EXPECT_EQ(RowText(3), clean.substr(0, at) + Blank(80 - at)) << length << "," << at;
      EXPECT_EQ(RowText(4, 1, static_cast<int>(length - at - 1)), clean.substr(at + 1));
      ExpectCursor(4, static_cast<int>(length - at));
    }
  }
}

TEST_F(ScreenModelTest, BellsAreCountedForTheConsoleToSound) {
  Locate(7, 9);
  Print("a\ab\a", false);
  EXPECT_EQ(m.Bells, 2u);
  ExpectCursor(7, 11);
  EXPECT_EQ(RowText(7), Blank(8) + "ab" + Blank(70));
}

// What the terminal view takes: the cells written, moved along by a scroll,
// and the number of scrolls.
TEST_F(ScreenModelTest, ChangesAreTrackedThroughScrolls) {
  m.TrackChanges = true;
  ClearModel(m);
  std::memset(m.Changed, 0, sizeof m.Changed);
  std::memset(m.RowChanged, 0, sizeof m.RowChanged);
  Locate(10, 5);
  Print("xy", false);
  Locate(24, 1);
  Print("", true);
  EXPECT_EQ(m.Scrolls, 1u);
  EXPECT_TRUE(m.RowChanged[8]);
  EXPECT_TRUE(m.Changed[8][4] && m.Changed[8][5]);
  EXPECT_FALSE(m.Changed[8][6] || m.Changed[9][4] || m.RowChanged[9]);
  EXPECT_FALSE(m.RowChanged[23]);  // the row that came in blank is shown by the scroll
}

}  // namespace
}  // namespace zv
