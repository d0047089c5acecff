// The progress rows 5 to 7 in the screen model: texts, columns and colours.
#include "progress/progress_display.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/fake_terminal.h"
#include "base/text.h"
#include "console/console.h"
#include "host/env.h"

namespace zv {
namespace {

const std::string kGames = FixedField("Games", 41);
const std::string kUtilities = FixedField("Utilities and Tools", 41);

class ProgressDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTerminal();
    StartConsole();
    ClearScreen();
  }
  void TearDown() override { InstallEnv(PosixEnv()); }

  static std::string Text(int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c)
      text += static_cast<char>(Cell(row, c).Character);
    return text;
  }
  static const zv::Cell& Cell(int row, int column) { return Screen().Cells[row - 1][column - 1]; }
  // Every cell of the span in one colour.
  static void ExpectColour(int row, int column, int length, int colour) {
    for (int c = column; c < column + length; ++c) {
      EXPECT_EQ(Cell(row, c).Colour, colour) << "row " << row << " column " << c;
    }
  }
};

TEST_F(ProgressDisplayTest, ShowAreaWritesItsTextsAtTheirPlacesAndColours) {
  ShowArea(kGames, "C:\\BBS\\GAMES\\FILES.LST", 0, DescriptionMode::Short);
  struct Span {
    int row, column;
    std::string text;
    int colour;
  } spans[] = {
      {5, 1, "Processing file area: ", 15},
      {5, 23, kGames, 11},
      {6, 1, "Processing file list: ", 15},
      {6, 23, "C:\\BBS\\GAMES\\FILES.LST" + std::string(19, ' '), 9},
      {7, 4, "# Areas processed:", 15},
      {7, 22, " 0 ", 10},
      {7, 49, "File Desc:", 15},
      {7, 60, "Short", 13},
  };
  for (const Span& s : spans) {
    EXPECT_EQ(Text(s.row, s.column, static_cast<int>(s.text.size())), s.text);
    ExpectColour(s.row, s.column, static_cast<int>(s.text.size()), s.colour);
  }
  EXPECT_EQ(Text(7, 28, 12), std::string(12, ' '));  // no file count before the first entry
  EXPECT_EQ(Screen().Row, 8);
  EXPECT_EQ(Screen().Column, 1);
  EXPECT_EQ(Screen().Colour, 13);
}

TEST_F(ProgressDisplayTest, ShowFileCountWritesLabelAndNumberOnRow7) {
  ShowArea(kGames, "FILES.LST", 0, DescriptionMode::Long);
  ShowFileCount(120);
  EXPECT_EQ(Text(7, 28, 12), "Total files:");
  ExpectColour(7, 28, 12, 15);
  EXPECT_EQ(Text(7, 40, 5), " 120 ");
  ExpectColour(7, 40, 5, 12);
  EXPECT_EQ(Text(7, 60, 4), "Long");
  EXPECT_EQ(Screen().Row, 8);
  EXPECT_EQ(Screen().Column, 1);
  EXPECT_EQ(Screen().Colour, 12);
}

TEST_F(ProgressDisplayTest, AShorterNameReplacesALongerOneWhole) {
  ShowArea(kUtilities, "FILES.LST", 0, DescriptionMode::Long);
  ShowArea(kGames, "FILES.LST", 1, DescriptionMode::Long);
  EXPECT_EQ(Text(5, 23, 41), kGames);
  EXPECT_EQ(Text(7, 22, 3), " 1 ");
}

TEST_F(ProgressDisplayTest, WhereTheListPathLandsByItsLength) {
  const std::string old35(35, 'o');
  struct Case {
    size_t length;
    // Where the new path starts, and what row 6 from column 23 shows.
    int row, column;
    bool row6KeepsOld;
  } cases[] = {
      {10, 6, 23, false}, {39, 6, 23, false}, {40, 7, 1, true}, {62, 7, 1, true}, {80, 7, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ClearScreen();
    ShowArea(kGames, old35, 0, DescriptionMode::Long);
    std::string path(c.length, 'n');
    ShowArea(kGames, path, 0, DescriptionMode::Long);
    if (c.row == 6) {
      // Path and spaces fill row 6 from column 23 (to column 80 at most).
      EXPECT_EQ(Text(6, 23, static_cast<int>(c.length) + 19), path + std::string(19, ' '));
      ExpectColour(6, 23, static_cast<int>(c.length), 9);
    } else {
      EXPECT_EQ(Text(6, 23, 35), old35);
      // The path from column 1 of row 7, partly covered by the labels.
      EXPECT_EQ(Text(7, 1, 3), "nnn");
      EXPECT_EQ(Text(7, 4, 18), "# Areas processed:");
    }
    if (c.length >= 62) {
      // The spaces that do not fit on row 7 go on at row 8.
      EXPECT_EQ(Cell(8, 1).Character, ' ');
      EXPECT_EQ(Cell(8, 1).Colour, 9);
    }
    EXPECT_EQ(Screen().Row, 8);
    EXPECT_EQ(Screen().Column, 1);
  }
}

TEST_F(ProgressDisplayTest, TheTrailingSpacesEraseOnlyAsFarAsTheyReach) {
  ShowArea(kGames, std::string(35, 'o'), 0, DescriptionMode::Long);
  ShowArea(kGames, std::string(10, 'n'), 0, DescriptionMode::Long);
  // Columns 23 to 51 hold the new path and its 19 spaces; 52 to 57 keep the
  // last six characters of the older path.
  EXPECT_EQ(Text(6, 23, 29), std::string(10, 'n') + std::string(19, ' '));
  EXPECT_EQ(Text(6, 52, 6), "oooooo");
}

TEST_F(ProgressDisplayTest, ASevenCharacterAreaCountCoversTheTOfTotalFiles) {
  ShowFileCount(5);
  ShowArea(kGames, "FILES.LST", 10000, DescriptionMode::Long);
  EXPECT_EQ(Text(7, 22, 7), " 10000 ");
  EXPECT_EQ(Text(7, 28, 12), " otal files:");
  ShowFileCount(6);
  EXPECT_EQ(Text(7, 28, 12), "Total files:");
}

}  // namespace
}  // namespace zv
