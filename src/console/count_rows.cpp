#include "console/count_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/console_state.h"
#include "console/plain_writer.h"
#include "console/screen_model.h"

namespace zv {

CountText CountWithLabel(std::string_view label) {
  CountText count;
  count.LabelSize = std::min(label.size(), kCountLabelRoom);
  std::memcpy(count.Room, label.data(), count.LabelSize);
  count.LabelPrintable = PrintableRun(LabelOf(count)) == count.LabelSize;
  return count;
}

std::string_view LabelOf(const CountText& count) { return {count.Room, count.LabelSize}; }

std::string_view CountTextOf(CountText& count, int64_t value) {
  char* text = count.Room + count.LabelSize;
  if (count.Size > 0 && value == count.Value) return {text, count.Size};
  bool oneUp = count.Size > 0 && count.Value >= 0 && value > 0 && value - 1 == count.Value;
  count.Value = value;
  if (!oneUp) {
    char room[kNumberTextRoom];
    std::string_view made = NumberText(value, room);
    std::memcpy(text, made.data(), made.size());
    count.Size = made.size();
    return {text, count.Size};
  }
  // The digits stand from text[1] to before the trailing space.
  for (size_t i = count.Size - 2; i >= 1; --i) {
    if (text[i] != '9') {
      ++text[i];
      return {text, count.Size};
    }
    text[i] = '0';
  }
  // All nines: one more digit, a 1 in front of the zeros.
  text[1] = '1';
  text[count.Size - 1] = '0';
  text[count.Size++] = ' ';
  return {text, count.Size};
}

namespace {

constexpr size_t kPlainRowRoom = 64;

// `rows` copies of the line's first `rowSize` bytes (rows at most 10), the
// digit at `digitAt` one higher in each copy than in the one before, the
// line's own digit in the first.
void AppendPlainDigitRows(const char (&line)[kPlainRowRoom], size_t rowSize, size_t digitAt,
                          int rows) {
  size_t n = rowSize * static_cast<size_t>(rows);
  char* out = PlainRoom(n + kPlainRowRoom);
  char digit = line[digitAt];
  // Each copy is of a fixed size, the half room when the row fits it (as
  // a rule), and the next row overwrites what lies past the row. The line is
  // only read, so no read waits on a byte just written, as raising the digit
  // in it would make it.
  constexpr size_t kHalf = kPlainRowRoom / 2;
  for (int i = 0; i < rows; ++i) {
    if (rowSize <= kHalf) {
      std::memcpy(out, line, kHalf);
    } else {
      std::memcpy(out, line, kPlainRowRoom);
    }
    out[digitAt] = static_cast<char>(digit + i);
    out += rowSize;
  }
  CommitPlain(n);
}

void PrintCountRow(int row, int column, int labelColour, int valueColour, std::string_view label,
                   std::string_view number) {
  SetColour(labelColour);
  Locate(row, column);
  Print(label, false);
  SetColour(valueColour);
  Print(number, true);
}

// The least value above `value` (at least 0) whose number text is wider.
int64_t NextWiderValue(int64_t value) {
  int64_t wider = 10;
  while (wider <= value && wider <= INT64_MAX / 10) wider *= 10;
  return wider > value ? wider : INT64_MAX;
}

// Raises the digits that end at `last` by one, as an odometer turns; the
// number does not grow wider.
void RaiseDigits(char* last) {
  while (*last == '9') *last-- = '0';
  ++*last;
}

// The plain rows of the values first to last (first at least 0): the label,
// the number text and CR LF. The line is laid out once for each width of the
// number; between those, each row is a copy of it with its last digit set,
// and the line itself changes only when that digit turns over.
void AppendPlainCountRows(CountText& count, int64_t first, int64_t last) {
  static_assert(sizeof count.Room + 2 <= kPlainRowRoom);
  int64_t value = first;
  while (value <= last) {
    char line[kPlainRowRoom] = {};
    size_t size = count.LabelSize + CountTextOf(count, value).size();
    std::memcpy(line, count.Room, size);
    line[size] = '\r';
    line[size + 1] = '\n';
    size_t lastDigit = size - 2;  // before the number's trailing space
    int64_t sameWidthEnd = std::min(last, NextWiderValue(value) - 1);
    for (;;) {
      int64_t rows = std::min<int64_t>('9' - line[lastDigit] + 1, sameWidthEnd - value + 1);
      AppendPlainDigitRows(line, size + 2, lastDigit, static_cast<int>(rows));
      WritePlainIfFull();
      value += rows;
      if (value > sameWidthEnd) break;
      line[lastDigit] = '0';
      RaiseDigits(line + lastDigit - 1);
    }
  }
  CountTextOf(count, last);  // the count's own text catches up
}

}  // namespace

void PrintCountRows(int row, int column, int labelColour, int valueColour, CountText& count,
                    int64_t first, int64_t last) {
  Console& c = g_console;
  std::string_view label = LabelOf(count);
  size_t widest = NumberTextWidth(last);  // the values rise from first
  bool inOneRow =
      static_cast<size_t>(column) + label.size() + widest <= static_cast<size_t>(kWaitingColumn);
  // The plain rows: label and number as they stand on a row above the
  // scrolling one, where the cursor ends the same way every time.
  bool plainRows = first >= 0 && inOneRow && row >= 1 && row < kScrollingRows && column >= 1 &&
                   count.LabelPrintable;
  if (!plainRows) {
    for (int64_t value = first; value <= last; ++value) {
      PrintCountRow(row, column, labelColour, valueColour, label, CountTextOf(count, value));
    }
    return;
  }
  if (c.Mode == ConsoleMode::Terminal) {
    // Every row lands on the same cells, each number at least as wide as the
    // one before: the last alone leaves the screen as all of them would.
    PrintCountRow(row, column, labelColour, valueColour, label, CountTextOf(count, last));
    return;
  }
  AppendPlainCountRows(count, first, last);
  ScreenModel& m = c.Model;
  m.Row = row;
  m.Column = column + static_cast<int>(label.size() + widest);
  NewLine(m);
  m.Colour = valueColour;
}

}  // namespace zv
