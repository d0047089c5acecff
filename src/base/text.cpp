/*
 * Builds the byte strings used in output: fixed-width fields, numbers with a sign position, dates
 * and times, and report text kept to one line. The string-returning FixedField and NumberText wrap
 * forms that fill the caller's storage, so both forms give the same bytes. JoinText is the one
 * function here that raises a run-time error itself.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/fixed_texts.h"
#include "base/run_error.h"

namespace zv {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only ASCII letters change; bytes from 0x80 up pass through whatever the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string FixedField(std::string_view text, size_t width) {
  std::string field;
  AssignFixedField(text, width, field);
  return field;
}

// The text must not point into `field`, which is cleared before the copy. With width 5, "abc"
// becomes "abc" and two spaces, and "abcdefg" becomes "abcde".
void AssignFixedField(std::string_view text, size_t width, std::string& field) {
  CopyText(text.substr(0, width), field);
  field.resize(width, ' ');
}

void CopyText(std::string_view text, std::string& into) {
  into.clear();
  into.append(text);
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
  // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  room[0] = value < 0 ? '-' : ' ';
  // The limit leaves one place for the trailing space. The returned view has no terminating zero
  // and lives only as long as `room`.
  char* end = std::to_chars(room + 1, room + kNumberTextRoom - 1, magnitude).ptr;
  *end++ = ' ';
  return {room, static_cast<size_t>(end - room)};
}

// Must agree with NumberText: 0 gives 3 and -120 gives 5.
size_t NumberTextWidth(int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  size_t digits = 1;
  for (; magnitude >= 10; magnitude /= 10) ++digits;
  return digits + 2;  // the sign or space, and the trailing space
}

void AppendByteEscape(std::string& text, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  text += "\\x";
  text += kHex[byte >> 4];
  text += kHex[byte & 15];
}

namespace {

// The length of the valid UTF-8 sequence of two or more bytes at the start
// of text, 0 when none starts there.
size_t Utf8SequenceAt(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The size test must come before the later bytes are read; `text` itself must not be empty.
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  // The second byte's range rules out overlong forms, surrogates and values
  // past U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    // Tested first because the mark is itself valid UTF-8 and would otherwise be copied unescaped.
    if (rest.starts_with(kByteOrderMark)) {
      line += "\\xEF\\xBB\\xBF";
      i += kByteOrderMark.size();
      continue;
    }
    auto byte = static_cast<unsigned char>(text[i]);
    // Skipping the whole sequence keeps its later bytes from being escaped singly: E2 82 AC is
    // copied intact, while a lone 82 becomes \x82.
    if (size_t sequence = byte >= 0x80 ? Utf8SequenceAt(rest) : 0) {
      line.append(rest.substr(0, sequence));
      i += sequence;
      continue;
    }
    if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f)) {
      AppendByteEscape(line, byte);
    } else {
      line += text[i];
    }
    ++i;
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
  // The carry can run through every field: 23:59:59 with 50 hundredths gives 24:00:00, and the
  // date does not move with it.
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

std::string CurrentAsOf(const ClockReading& clock) {
  std::string line(texts::kCurrentAsOf);
  line += DateText(clock);
  line += ' ';
  // Cutting after rounding means 10:29:59 with 70 hundredths shows as 10:30.
  line += LeftPart(TimeText(clock), 5);
  return line;
}

}  // namespace zv
