// The rows of a count shown item by item (the total of files in the
// progress rows), and the count's number text raised in place.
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
