// Texts: 8-bit bytes, one byte per character, never translated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/env.h"

namespace zv {

constexpr size_t kMaxTextLength = 32767;

std::string UpperCase(std::string_view text);

// A field of exactly `width` characters: cut, or padded with spaces.
std::string FixedField(std::string_view text, size_t width);
// The same written into `field`, whose room is reused (a walk of many
// records makes no new string for each).
void AssignFixedField(std::string_view text, size_t width, std::string& field);
// `text` (which is not part of `into`) copied into `into`, whose room is
// reused: for the texts copied once for every area, where assign's general
// replace costs more than the copy.
void CopyText(std::string_view text, std::string& into);

// The first n characters (all of them when there are fewer).
std::string LeftPart(std::string_view text, size_t n);

// Joins two texts; a result past the text limit is an illegal function call.
std::string JoinText(std::string_view first, std::string_view second);

// Sign position, digits, one trailing space: " 0 ", "-3 ".
std::string NumberText(int64_t value);
// The same written into `room`, for a number shown too often to make a
// string of it each time.
constexpr size_t kNumberTextRoom = 24;
std::string_view NumberText(int64_t value, char (&room)[kNumberTextRoom]);
// The size of NumberText(value), with no text made.
size_t NumberTextWidth(int64_t value);

// A byte-order mark, which shows as nothing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The byte as \xNN, the way reports show a byte that would not show.
void AppendByteEscape(std::string& text, unsigned char byte);

// A report's text kept on one line and free of terminal controls: each C0
// control, DEL and C1 control byte (0x80-0x9F) that is not part of valid
// UTF-8 written as \xNN, and a byte-order mark, which would not show, as
// \xEF\xBB\xBF. Valid UTF-8 and other bytes stay as they are.
std::string OneLine(std::string_view text);

// MM-DD-YYYY.
std::string DateText(const ClockReading& clock);

// HH:MM:SS with the seconds rounded by the hundredths; the hour may read 24.
std::string TimeText(const ClockReading& clock);

// "Current as of " with the date and the hour and minute: the listing's
// third line, and the web page's.
std::string CurrentAsOf(const ClockReading& clock);

}  // namespace zv
