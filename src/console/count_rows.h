// The count rows, a speed case behind this one seam: the rows of a count
// shown item by item (the total of files in the progress rows).
//
// Simple form: for each value, SetColour, Locate, Print of the label,
// SetColour and Print of NumberText(value) with a line end (PrintCountRow,
// which the fast forms fall back to wherever they do not apply).
// Fast forms: the number text raised in place as an odometer turns
// (CountText); in terminal mode only the last row, since every row lands on
// the same cells; in plain mode the rows copied from one laid-out line that
// changes once in ten rows.
// Oracle: tests/unit/count_rows_test.cpp checks both against the simple form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace zv {

// The number text of a count that mostly rises by one: kept, and raised in
// place from its last digit as an odometer turns, made anew for any other
// step. It stands right behind a fixed label, so that label and number can
// go out as one text.
constexpr size_t kCountLabelRoom = 24;
struct CountText {
  char Room[kCountLabelRoom + kNumberTextRoom] = {};
  size_t LabelSize = 0;  // the number text starts there
  size_t Size = 0;       // of the number text; 0: not made yet
  int64_t Value = 0;
  bool LabelPrintable = false;  // no byte of the label below 32
};
// A count behind `label` (at most kCountLabelRoom characters).
CountText CountWithLabel(std::string_view label);
std::string_view LabelOf(const CountText& count);
// The number text of `value`, which follows the label in count.Room.
std::string_view CountTextOf(CountText& count, int64_t value);

// The rows of a count shown item by item: for each value from `first` to
// `last`, the count's label at row, column in labelColour and the value's
// number text in valueColour with a line end, as SetColour, Locate, Print,
// SetColour and Print would show them. In plain mode each row costs little
// more than its bytes.
void PrintCountRows(int row, int column, int labelColour, int valueColour, CountText& count,
                    int64_t first, int64_t last);

}  // namespace zv
