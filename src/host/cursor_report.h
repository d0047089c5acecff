// The terminal's answer to a cursor query, ESC [ row ; column R, read one
// byte at a time and told apart from the keys typed before it.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

// Row and column numbers beyond this are no terminal's: the answer is
// taken whole but its position is not used.
constexpr uint32_t kMaxReportedPosition = 9999;

struct CursorReportReader {
  int State = 0;                 // how far into a possible answer
  uint32_t Row = 0, Column = 0;  // its numbers so far, held below overflow
  std::string Candidate;         // the bytes of a possible answer
  std::string Keys;              // bytes read that are no part of it
};

// Takes one byte; true when it completed the answer.
bool TakeReportByte(CursorReportReader& r, char byte);
// The answer's position, when both numbers lie from 1 to kMaxReportedPosition.
bool ReportedPosition(const CursorReportReader& r, int* row, int* column);

}  // namespace zv
