// The console: the 80 x 25 screen model, the bytes of plain mode and the
// escape sequences of terminal mode, with the host replaced by a test double
// that keeps everything written.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/unit_support.h"
#include "runtime/env.h"
#include "runtime/run_error.h"
#include "runtime/text.h"

namespace zv {
namespace {

using namespace std::string_literals;

// What the test double of the host shows and keeps.
struct FakeHost {
  bool Terminal = false;
  bool Utf8 = true;
  uint64_t Now = 1000;
  std::string Written;
  std::string SignalRestore;
};
FakeHost g_host;

Env TestEnv() {
  Env env = PosixEnv();
  env.StdoutIsTerminal = [] { return g_host.Terminal; };
  env.StdinIsTerminal = [] { return false; };
  env.LocaleIsUtf8 = [] { return g_host.Utf8; };
  env.MonotonicMillis = [] { return g_host.Now; };
  env.WriteConsole = [](const char* bytes, size_t size) { g_host.Written.append(bytes, size); };
  env.SetSignalRestore = [](const char* bytes, size_t size) {
    g_host.SignalRestore.assign(bytes, size);
  };
  env.AskCursorPosition = [](int*, int*) { return false; };
  return env;
}

void Start(ConsoleMode mode, bool utf8 = true) {
  g_host = FakeHost{};
  g_host.Terminal = mode == ConsoleMode::Terminal;
  g_host.Utf8 = utf8;
  InstallEnv(TestEnv());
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

// ---- the screen model, the same in both modes ----

class ScreenModelTest : public ::testing::TestWithParam<ConsoleMode> {
 protected:
  void SetUp() override {
    Start(GetParam());
    ClearScreen();
  }
  void TearDown() override { InstallEnv(PosixEnv()); }

  // Rows 1 to 25 each hold their own letter all across.
  static void FillRows() {
    for (int row = 1; row <= kScreenRows; ++row) {
      Locate(row, 1);
      Print(std::string(80, static_cast<char>('a' + row - 1)), false);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, ScreenModelTest,
                         ::testing::Values(ConsoleMode::Plain, ConsoleMode::Terminal),
                         [](const auto& mode) {
                           return mode.param == ConsoleMode::Plain ? "Plain" : "Terminal";
                         });

TEST_P(ScreenModelTest, AnItemThatFitsFillsTheRowToColumn80) {
  FillRows();
  Locate(6, 23);
  Print(std::string(58, 'X'), false);
  EXPECT_EQ(RowText(6), std::string(22, 'f') + std::string(58, 'X'));
  ExpectCursor(6, kWaitingColumn);
  Print("next", false);
  EXPECT_EQ(RowText(7, 1, 5), "nextg");
  ExpectCursor(7, 5);
}

TEST_P(ScreenModelTest, AnItemThatDoesNotFitStartsOnTheNextRow) {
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

TEST_P(ScreenModelTest, ALineEndWhileTheCursorWaitsMakesOneNewLine) {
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

TEST_P(ScreenModelTest, ControlCharactersAct) {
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
    ClearScreen();
    Locate(c.row, c.column);
    Print(c.text, false);
    EXPECT_EQ(Screen().Row, c.endRow) << c.name;
    EXPECT_EQ(Screen().Column, c.endColumn) << c.name;
    EXPECT_EQ(RowText(c.checkRow), c.rowText) << c.name;
  }
}

TEST_P(ScreenModelTest, OtherControlBytesShowAsGlyphs) {
  std::string glyphs =
      "\0\x01\x02\x03\x04\x05\x06\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x7f\xff"s;
  Locate(2, 1);
  Print(glyphs, false);
  EXPECT_EQ(RowText(2, 1, static_cast<int>(glyphs.size())), glyphs);
  ExpectCursor(2, static_cast<int>(glyphs.size()) + 1);
}

TEST_P(ScreenModelTest, FormFeedClearsRows1To24Only) {
  FillRows();
  SetColour(4);
  Locate(10, 10);
  Print("\fz", false);
  EXPECT_EQ(RowText(1), "z" + Blank(79));
  for (int row = 2; row < kScreenRows; ++row) EXPECT_EQ(RowText(row), Blank(80)) << row;
  EXPECT_EQ(Screen().Cells[11][40].Colour, 4);
  EXPECT_EQ(RowText(25), std::string(80, 'y'));
  ExpectCursor(1, 2);
}

TEST_P(ScreenModelTest, ClearScreenBlanksEveryRowInTheCurrentColour) {
  FillRows();
  SetColour(17);
  ClearScreen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& cell = Screen().Cells[row - 1][col - 1];
      ASSERT_EQ(cell.Character, ' ') << row << "," << col;
      ASSERT_EQ(cell.Colour, 17) << row << "," << col;
    }
  }
  ExpectCursor(1, 1);
}

TEST_P(ScreenModelTest, NewLineOnRow24ScrollsRows1To24) {
  FillRows();
  SetColour(3);
  Locate(24, 1);
  Print("bottom", true);
  EXPECT_EQ(RowText(1), std::string(80, 'b'));
  EXPECT_EQ(RowText(22), std::string(80, 'w'));
  EXPECT_EQ(RowText(23), "bottom" + std::string(74, 'x'));
  EXPECT_EQ(RowText(24), Blank(80));
  EXPECT_EQ(Screen().Cells[23][0].Colour, 3);
  EXPECT_EQ(RowText(25), std::string(80, 'y'));
  ExpectCursor(24, 1);

  // An item that does not fit on row 24 scrolls before it is written.
  Locate(24, 79);
  Print("abc", false);
  EXPECT_EQ(RowText(23), Blank(80));
  EXPECT_EQ(RowText(24), "abc" + Blank(77));
  ExpectCursor(24, 4);
}

TEST_P(ScreenModelTest, NewLineFromRow25GoesToRow24AndScrolls) {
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

TEST_P(ScreenModelTest, TextTakesTheCurrentColour) {
  for (int colour : {0, 7, 15, 16, 31}) {
    SetColour(colour);
    Locate(5, 1);
    Print("ab", false);
    EXPECT_EQ(Screen().Cells[4][0].Colour, colour);
    EXPECT_EQ(Screen().Cells[4][1].Colour, colour);
  }
}

TEST_P(ScreenModelTest, LocateOffTheScreenIsAnIllegalFunctionCall) {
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
  Locate(3, 4);
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Locate(c.row, c.column); }), c.error) << c.row << "," << c.column;
    if (c.error != 0) {
      ExpectCursor(3, 4);
    }
    Locate(3, 4);
  }
}

TEST_P(ScreenModelTest, BeepLeavesTheScreenAsItWas) {
  Locate(7, 9);
  Print("ab", false);
  Beep();
  ExpectCursor(7, 11);
  EXPECT_EQ(RowText(7), Blank(8) + "ab" + Blank(70));
}

// ---- plain mode ----

class PlainConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(ConsoleMode::Plain); }
  void TearDown() override { InstallEnv(PosixEnv()); }
};

TEST_F(PlainConsoleTest, WritesThePrintedBytesAlone) {
  EXPECT_EQ(CurrentConsoleMode(), ConsoleMode::Plain);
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
  EXPECT_EQ(g_host.Written, std::string(58, 'a') + "b" + "x\r\ny\r\nz\r\n\r\n\r\n" + "\a" +
                                "bell\a\t\x01\x1b\xb0" + std::string(200, 'w') + " 7 \r\n");
  EXPECT_TRUE(g_host.SignalRestore.empty());
}

TEST_F(PlainConsoleTest, EverythingIsWrittenByTheEnd) {
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    Locate(10, 30);
    Print(NumberText(i), true);
    expected += NumberText(i) + "\r\n";
  }
  FlushConsole();
  EXPECT_EQ(g_host.Written.size(), expected.size());
  EXPECT_TRUE(g_host.Written == expected);
}

// ---- terminal mode ----

// The written bytes cut into control sequences and text.
struct Piece {
  bool Sequence;      // an ESC [ sequence
  std::string Bytes;  // the sequence without ESC [, or the text
};

std::vector<Piece> Pieces(const std::string& out) {
  std::vector<Piece> pieces;
  size_t i = 0;
  while (i < out.size()) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      pieces.push_back({true, out.substr(i + 2, end + 1 - (i + 2))});
      i = end + 1;
      continue;
    }
    if (pieces.empty() || pieces.back().Sequence) pieces.push_back({false, ""});
    pieces.back().Bytes += out[i++];
  }
  return pieces;
}

std::vector<int> SgrParameters(const std::string& sequence) {
  std::vector<int> numbers;
  std::string body = sequence.substr(0, sequence.size() - 1);
  size_t start = 0;
  for (;;) {
    size_t semi = body.find(';', start);
    std::string part =
        body.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    numbers.push_back(part.empty() ? 0 : std::stoi(part));
    if (semi == std::string::npos) return numbers;
    start = semi + 1;
  }
}

// Foreground, background and blink in effect on the terminal.
struct Attributes {
  int Foreground = 39, Background = 49;
  bool Blink = false;
  bool operator==(const Attributes&) const = default;
};

void ApplySgr(Attributes& attributes, const std::string& sequence) {
  for (int n : SgrParameters(sequence)) {
    if (n == 0) attributes = Attributes{};
    if (n == 5) attributes.Blink = true;
    if (n == 25) attributes.Blink = false;
    if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) attributes.Foreground = n;
    if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) attributes.Background = n;
  }
}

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
  EXPECT_EQ(CurrentConsoleMode(), ConsoleMode::Terminal);
  EXPECT_TRUE(g_host.Written.empty());  // nothing before the first operation
  ClearScreen();
  Print("banner", false);
  FlushConsole();
  size_t region = g_host.Written.find("\x1b[1;24r");
  ASSERT_NE(region, std::string::npos);
  EXPECT_LT(region, g_host.Written.find("banner"));
  EXPECT_LT(region, g_host.Written.find("\x1b[2J"));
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
    EXPECT_TRUE(Contains(g_host.Written, shown)) << int{c.byte};
  }
}

TEST_F(TerminalConsoleTest, RawBytesWithoutUtf8ButNoControlReachesTheTerminal) {
  Start(ConsoleMode::Terminal, false);
  ClearScreen();
  Print("<\xb0\xc4\xdb\x80>", false);
  std::string controls;
  for (int b = 0; b < 32; ++b) {
    if (b != 7 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13)
      controls += static_cast<char>(b);
  }
  Print(controls + "\x7f", false);
  FlushConsole();
  EXPECT_TRUE(Contains(g_host.Written, "<\xb0\xc4\xdb\x80>"));
  EXPECT_FALSE(Contains(g_host.Written, "\xe2\x96\x91"));
  // Glyph bytes below 32 must not act on the terminal: outside the control
  // sequences no byte below 32 is written.
  for (const Piece& piece : Pieces(g_host.Written)) {
    if (piece.Sequence) continue;
    for (char ch : piece.Bytes) EXPECT_GE(static_cast<unsigned char>(ch), 32) << int{ch};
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
    Attributes attributes = AttributesOf(g_host.Written, "colour" + std::to_string(c.colour) + ".");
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
  ASSERT_TRUE(Contains(g_host.Written, "\a"));
  EXPECT_LT(g_host.Written.find("before"), g_host.Written.find('\a'));
}

TEST_F(TerminalConsoleTest, RestoreLeavesTheTerminalUsable) {
  Start(ConsoleMode::Terminal);
  ClearScreen();
  SetColour(28);
  Locate(10, 20);
  Print("abc", false);
  RestoreConsole();
  const std::string tail = "\x1b[0m\x1b[r\x1b[10;23H\x1b[?25h";
  ASSERT_GE(g_host.Written.size(), tail.size());
  EXPECT_EQ(g_host.Written.substr(g_host.Written.size() - tail.size()), tail);
  EXPECT_LT(g_host.Written.find("abc"), g_host.Written.size() - tail.size());
  // What a signal would write at this moment does the same.
  EXPECT_EQ(g_host.SignalRestore, tail);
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
    EXPECT_TRUE(Contains(g_host.Written, NumberText(100000 + updates % 7)));
    return g_host.Written.size();
  };
  size_t few = bytesFor(7);
  size_t many = bytesFor(100000);
  EXPECT_LE(many, few + 16) << few << " bytes for 7 updates, " << many << " for 100000";
}

// ---- the terminal shows the model ----

// Just enough of a VT terminal to replay what the console writes: cursor
// position, SGR, erase display, scroll up within the region, and text with
// the deferred wrap of column 80.
class MiniTerminal {
 public:
  MiniTerminal() { Erase(); }

  void Feed(const std::string& out) {
    for (const Piece& piece : Pieces(out)) {
      if (piece.Sequence) {
        Sequence(piece.Bytes);
      } else {
        Text(piece.Bytes);
      }
    }
  }

  // The character and PC colour a cell shows, as the model would hold them.
  Cell At(int row, int column) const { return cells_[row - 1][column - 1]; }
  int Row() const { return row_; }
  int Column() const { return column_; }

 private:
  void Erase() {
    for (auto& row : cells_) {
      for (Cell& cell : row) cell = Cell{' ', 0};
    }
  }

  int PcColour() const {
    static const int kPcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = attributes_.Foreground;
    int pc = fg >= 90 ? 8 + kPcOf[fg - 90] : (fg >= 30 && fg <= 37 ? kPcOf[fg - 30] : 7);
    return pc + (attributes_.Blink ? 16 : 0);
  }

  void Sequence(const std::string& body) {
    char final = body.back();
    std::vector<int> n = SgrParameters(body[0] == '?' ? body.substr(1) : body);
    if (final == 'm') ApplySgr(attributes_, body);
    if (final == 'H') {
      row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      pending_ = false;
    }
    if (final == 'J' && n[0] == 2) {
      for (auto& row : cells_) {
        for (Cell& cell : row) cell = Cell{' ', 0};
      }
    }
    if (final == 'r') {
      top_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      bottom_ = n.size() > 1 && n[1] > 0 ? n[1] : kScreenRows;
      row_ = column_ = 1;
      pending_ = false;
    }
    if (final == 'S') {
      for (int i = 0; i < (n[0] > 0 ? n[0] : 1); ++i) Scroll();
    }
  }

  void Scroll() {
    for (int r = top_; r < bottom_; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) cells_[r - 1][c] = cells_[r][c];
    }
    for (Cell& cell : cells_[bottom_ - 1]) cell = Cell{' ', 0};
  }

  void Text(const std::string& bytes) {
    for (char ch : bytes) {
      if (ch == '\a') continue;
      if (pending_) {
        pending_ = false;
        column_ = 1;
        if (row_ == bottom_) {
          Scroll();
        } else if (row_ < kScreenRows) {
          ++row_;
        }
      }
      cells_[row_ - 1][column_ - 1] =
          Cell{static_cast<unsigned char>(ch), static_cast<unsigned char>(PcColour())};
      if (column_ == kScreenColumns) {
        pending_ = true;
      } else {
        ++column_;
      }
    }
  }

  Cell cells_[kScreenRows][kScreenColumns];
  Attributes attributes_;
  int row_ = 1, column_ = 1;
  int top_ = 1, bottom_ = kScreenRows;
  bool pending_ = false;
};

// Blank cells look alike in every colour but a blinking one.
bool LooksAlike(const Cell& shown, const Cell& model) {
  if (shown.Character != model.Character) return false;
  if (model.Character == ' ') return true;
  return shown.Colour == model.Colour;
}

void ExpectTerminalShowsTheModel(const MiniTerminal& terminal, const char* when) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& model = Screen().Cells[row - 1][col - 1];
      const Cell shown = terminal.At(row, col);
      ASSERT_TRUE(LooksAlike(shown, model))
          << when << ": row " << row << " column " << col << " shows '" << shown.Character
          << "' in " << int{shown.Colour} << ", the model holds '" << model.Character << "' in "
          << int{model.Colour};
    }
  }
  int column = Screen().Column > kScreenColumns ? kScreenColumns : Screen().Column;
  EXPECT_EQ(terminal.Row(), Screen().Row) << when;
  EXPECT_EQ(terminal.Column(), column) << when;
}

// A run-like sequence: banner, many progress updates, a scrolling file list
// and a status row, rendered now and then (the clock steps by `step` ms on
// every reading) and once more at the end.
void PlayProgress(uint64_t step, MiniTerminal& terminal, const char* when) {
  auto tick = [&] {
    g_host.Now += step;
    terminal.Feed(g_host.Written);
    g_host.Written.clear();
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
  terminal.Feed(g_host.Written);
  g_host.Written.clear();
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

}  // namespace
}  // namespace zv
