/*
 * Compares the results of small text helpers with exact expected strings, mostly from tables whose
 * rows sit on both sides of a boundary. The tests share no fixture or state, so their order does
 * not matter. Only the last one expects a failure, which arrives as a thrown RunError.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_error.h"

namespace zv {
namespace {

// A space stands where a minus would, and one space always follows the digits. INT64_MIN is the
// hard case: its magnitude does not fit in int64_t, so plain negation would overflow.
TEST(NumberText, SignDigitsAndTrailingSpace) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, " 0 "},
      {7, " 7 "},
      {9, " 9 "},
      {10, " 10 "},
      {99, " 99 "},
      {100, " 100 "},
      {120, " 120 "},
      {32767, " 32767 "},
      {32768, " 32768 "},
      {-1, "-1 "},
      {-3, "-3 "},
      {-10, "-10 "},
      {-32768, "-32768 "},
      {INT64_MAX, " 9223372036854775807 "},
      {INT64_MIN, "-9223372036854775808 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
    // The width includes the sign column and the trailing space, so -10 takes 4.
    EXPECT_EQ(NumberTextWidth(c.value), std::strlen(c.text)) << c.value;
  }
}

// From 50 hundredths the second rounds up and carries: 14:05:59.50 gives 14:06:00. The hour does
// not wrap at midnight, so 23:59:59.50 gives 24:00:00.
TEST(TimeText, HundredthsRoundTheSeconds) {
  struct Case {
    int hour, minute, second, hundredths;
    const char* text;
  } cases[] = {
      {14, 5, 59, 49, "14:05:59"},  {14, 5, 59, 50, "14:06:00"},  {9, 59, 59, 99, "10:00:00"},
      {23, 59, 59, 49, "23:59:59"}, {23, 59, 59, 50, "24:00:00"}, {0, 0, 0, 0, "00:00:00"},
  };
  for (const Case& c : cases) {
    ClockReading clock{1995, 3, 7, c.hour, c.minute, c.second, c.hundredths};
    EXPECT_EQ(TimeText(clock), c.text);
  }
}

TEST(DateText, MonthDayFourDigitYear) {
  EXPECT_EQ(DateText({1995, 3, 7, 0, 0, 0, 0}), "03-07-1995");
  EXPECT_EQ(DateText({2026, 12, 21, 0, 0, 0, 0}), "12-21-2026");
  EXPECT_EQ(DateText({2000, 1, 1, 0, 0, 0, 0}), "01-01-2000");
}

TEST(Texts, UpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("yes Long\t\x81\xe9z"), "YES LONG\t\x81\xe9Z");
}

// FixedField pads or cuts to the exact width; LeftPart only cuts, so asking for 9 of 3 characters
// returns 3.
TEST(Texts, FixedFieldAndLeftPart) {
  EXPECT_EQ(FixedField("Games", 8), "Games   ");
  EXPECT_EQ(FixedField("Utilities and Tools", 5), "Utili");
  EXPECT_EQ(LeftPart("abc", 0), "");
  EXPECT_EQ(LeftPart("abc", 9), "abc");
}

// Board text in a diagnostic: nothing a terminal would act on, nothing that
// would not show, and valid UTF-8 as it is.
TEST(Texts, OneLineEscapesWhatATerminalWouldTakeOrHide) {
  // A byte from 0x80 to 0x9F is escaped unless it belongs to a valid UTF-8 sequence: 0x85 alone
  // is, after 0xC3 it is not. The byte-order mark is escaped although it is valid UTF-8.
  struct Case {
    const char* name;
    std::string text;
    const char* shown;
  } cases[] = {
      {"plain text", "FILES\\GAMES.LST", "FILES\\GAMES.LST"},
      {"C0 and DEL", "a\x1b[31m\nb\x7f", "a\\x1b[31m\\x0ab\\x7f"},
      {"C1 bytes alone",
       "a\x85\x9b"
       "b",
       "a\\x85\\x9bb"},
      {"UTF-8 kept", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"UTF-8 whose bytes are C1", "\xc3\x85", "\xc3\x85"},
      {"truncated UTF-8", "\xe2\x82", "\xe2\\x82"},
      {"overlong form", "\xc0\x80", "\xc0\\x80"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
      {"CP437 high bytes", "\xb0\xb1\xdb", "\xb0\xb1\xdb"},
      {"byte-order mark", "\xef\xbb\xbf.\\mwork", "\\xEF\\xBB\\xBF.\\mwork"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(c.text), c.shown) << c.name;
}

TEST(Texts, JoinPastTheTextLimitIsAnIllegalFunctionCall) {
  // The appended path is 16 bytes, so the first join lands exactly on the limit and one more byte
  // throws.
  std::string big(kMaxTextLength - 16, 'x');
  EXPECT_EQ(JoinText(big, "\\mwork\\farea.dat").size(), kMaxTextLength);
  try {
    JoinText(big + "x", "\\mwork\\farea.dat");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.Number, kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace zv
