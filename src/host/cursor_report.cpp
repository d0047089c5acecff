#include "host/cursor_report.h"

#include <algorithm>

namespace zv {
namespace {

enum : int { kIdle, kEscape, kBracket, kRowDigits, kSemicolon, kColumnDigits };

// Numbers stop growing here: far beyond every valid position, far below
// overflow.
constexpr uint32_t kNumberCeiling = 100000;

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

void AddDigit(uint32_t& number, char digit) {
  number = std::min(number * 10 + static_cast<uint32_t>(digit - '0'), kNumberCeiling);
}

// The state after `byte`, or kIdle when it cannot continue an answer.
int Next(CursorReportReader& r, char byte) {
  switch (r.State) {
    case kIdle:
      r.Row = r.Column = 0;
      return byte == '\x1b' ? kEscape : kIdle;
    case kEscape:
      return byte == '[' ? kBracket : kIdle;
    case kBracket:
    case kRowDigits:
      if (IsDigit(byte)) {
        AddDigit(r.Row, byte);
        return kRowDigits;
      }
      return byte == ';' && r.State == kRowDigits ? kSemicolon : kIdle;
    case kSemicolon:
    case kColumnDigits:
      if (IsDigit(byte)) {
        AddDigit(r.Column, byte);
        return kColumnDigits;
      }
      return kIdle;
    default:
      return kIdle;
  }
}

}  // namespace

bool TakeReportByte(CursorReportReader& r, char byte) {
  if (r.State == kColumnDigits && byte == 'R') {
    r.State = kIdle;
    r.Candidate.clear();
    return true;
  }
  bool wasCandidate = r.State != kIdle;
  int next = Next(r, byte);
  if (next != kIdle) {
    r.State = next;
    r.Candidate += byte;
    return false;
  }
  // Not an answer after all: what looked like one was typed; the byte
  // itself may begin the real answer.
  r.Keys += r.Candidate;
  r.Candidate.clear();
  r.State = kIdle;
  r.Row = r.Column = 0;
  if (wasCandidate && byte == '\x1b') {
    r.State = kEscape;
    r.Candidate += byte;
  } else {
    r.Keys += byte;
  }
  return false;
}

bool ReportedPosition(const CursorReportReader& r, int* row, int* column) {
  auto valid = [](uint32_t n) { return n >= 1 && n <= kMaxReportedPosition; };
  if (!valid(r.Row) || !valid(r.Column)) return false;
  *row = static_cast<int>(r.Row);
  *column = static_cast<int>(r.Column);
  return true;
}

}  // namespace zv
