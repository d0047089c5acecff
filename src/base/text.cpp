#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/run_error.h"

namespace zv {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string FixedField(std::string_view text, size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string LeftPart(std::string_view text, size_t n) { return std::string(text.substr(0, n)); }

std::string JoinText(std::string_view first, std::string_view second) {
  if (first.size() + second.size() > kMaxTextLength) Raise(kIllegalFunctionCall);
  std::string joined(first);
  joined += second;
  return joined;
}

std::string NumberText(int64_t value) {
  char room[kNumberTextRoom];
  return std::string(NumberText(value, room));
}

std::string_view NumberText(int64_t value, char (&room)[kNumberTextRoom]) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  room[0] = value < 0 ? '-' : ' ';
  char* end = std::to_chars(room + 1, room + kNumberTextRoom - 1, magnitude).ptr;
  *end++ = ' ';
  return {room, static_cast<size_t>(end - room)};
}

std::string OneLine(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
  return line;
}

std::string DateText(const ClockReading& clock) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", clock.Month, clock.Day, clock.Year);
  return text;
}

std::string TimeText(const ClockReading& clock) {
  int hour = clock.Hour, minute = clock.Minute, second = clock.Second;
  if (clock.Hundredths >= 50) ++second;
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;  // never brought back below 24
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

}  // namespace zv
