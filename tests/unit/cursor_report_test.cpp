// The cursor report reader: the answer found among typed keys, every byte
// that is not the answer kept, numbers held below overflow.
#include "host/cursor_report.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

// The defaults are what a case without an answer expects: not usable, row and column 0.
struct Outcome {
  bool Answered = false;
  bool Usable = false;
  int Row = 0, Column = 0;
  std::string Keys;
};

// Feeds a fresh reader byte by byte and stops at the first byte that completes an answer, so
// anything after it would never reach the reader. The position is asked for only then.
Outcome Read(const std::string& bytes) {
  CursorReportReader reader;
  Outcome outcome;
  for (char byte : bytes) {
    if (TakeReportByte(reader, byte)) {
      outcome.Answered = true;
      outcome.Usable = ReportedPosition(reader, &outcome.Row, &outcome.Column);
      break;
    }
  }
  // Copied with or without an answer: "\x1b[3R" comes back whole as keys, while the unfinished
  // "\x1b[12;" is still held back and leaves this empty.
  outcome.Keys = reader.Keys;
  return outcome;
}

// Answered and usable are checked apart: 9999 is accepted, whereas 10000 still ends the read as an
// answer, gives no position and adds nothing to the keys.
TEST(CursorReportTest, TheAnswerAmongTypedKeys) {
  struct Case {
    const char* Bytes;
    bool Answered, Usable;
    int Row, Column;
    const char* Keys;
  } cases[] = {
      {"\x1b[8;1R", true, true, 8, 1, ""},
      {"ls\n\x1b[25;80R", true, true, 25, 80, "ls\n"},
      {"R\x1b[3;4R", true, true, 3, 4, "R"},
      {"\x1b[A\x1b[3;4R", true, true, 3, 4, "\x1b[A"},
      {"\x1b[12;x\x1b[3;4R", true, true, 3, 4, "\x1b[12;x"},
      {"\x1b\x1b[3;4R", true, true, 3, 4, "\x1b"},
      {"\x1b[;4R\x1b[3;4R", true, true, 3, 4, "\x1b[;4R"},
      {"\x1b[3R", false, false, 0, 0, "\x1b[3R"},
      {"\x1b[9999;9999R", true, true, 9999, 9999, ""},
      {"\x1b[10000;1R", true, false, 0, 0, ""},
      {"\x1b[0;0R", true, false, 0, 0, ""},
      {"\x1b[2147483647;2147483647R", true, false, 0, 0, ""},
      {"\x1b[99999999999999999999999;1R", true, false, 0, 0, ""},
      {"\x1b[12;", false, false, 0, 0, ""},  // still to come
  };
  for (const Case& c : cases) {
    Outcome outcome = Read(c.Bytes);
    EXPECT_EQ(outcome.Answered, c.Answered) << c.Bytes;
    EXPECT_EQ(outcome.Usable, c.Usable) << c.Bytes;
    // For a refused position, the row and column are left unchecked.
    if (c.Usable) {
      EXPECT_EQ(outcome.Row, c.Row) << c.Bytes;
      EXPECT_EQ(outcome.Column, c.Column) << c.Bytes;
    }
    EXPECT_EQ(outcome.Keys, c.Keys) << c.Bytes;
  }
}

}  // namespace
}  // namespace zv
