// A VT terminal just large enough to replay what the console writes, for
// the tests that check the terminal shows the screen model: the written
// bytes cut into sequences and text, SGR attributes, and MiniTerminal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/screen_model.h"

namespace zv {

// The written bytes cut into control sequences and text.
struct Piece {
  bool Sequence;      // an ESC [ sequence
  std::string Bytes;  // the sequence without ESC [, or the text
};

inline std::vector<Piece> Pieces(const std::string& out) {
  std::vector<Piece> pieces;
  size_t i = 0;
  while (i < out.size()) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      pieces.push_back({true, out.substr(i + 2, end + 1 - (i + 2))});
      i = end + 1;
      continue;
    }
    if (pieces.empty() || pieces.back().Sequence) pieces.push_back({false, ""});
    pieces.back().Bytes += out[i++];
  }
  return pieces;
}

inline std::vector<int> SgrParameters(const std::string& sequence) {
  std::vector<int> numbers;
  std::string body = sequence.substr(0, sequence.size() - 1);
  size_t start = 0;
  for (;;) {
    size_t semi = body.find(';', start);
    std::string part =
        body.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    numbers.push_back(part.empty() ? 0 : std::stoi(part));
    if (semi == std::string::npos) return numbers;
    start = semi + 1;
  }
}

// Foreground, background and blink in effect on the terminal.
struct Attributes {
  int Foreground = 39, Background = 49;
  bool Blink = false;
  bool operator==(const Attributes&) const = default;
};

inline void ApplySgr(Attributes& attributes, const std::string& sequence) {
  for (int n : SgrParameters(sequence)) {
    if (n == 0) attributes = Attributes{};
    if (n == 5) attributes.Blink = true;
    if (n == 25) attributes.Blink = false;
    if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) attributes.Foreground = n;
    if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) attributes.Background = n;
  }
}

// Just enough of a VT terminal of any size to replay what the console
// writes: cursor position, SGR, erase display, the scrolling region, line
// feeds that scroll at its bottom, and text with the deferred wrap of the
// last column. It notes any write that would go outside the window.
class MiniTerminal {
 public:
  MiniTerminal(int rows = kScreenRows, int columns = kScreenColumns) { Resize(rows, columns); }

  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<size_t>(rows), std::vector<Cell>(static_cast<size_t>(columns)));
    Erase();
    top_ = 1;
    bottom_ = rows;
    row_ = std::min(row_, rows);
    column_ = std::min(column_, columns);
  }

  void Feed(const std::string& out) {
    for (const Piece& piece : Pieces(out)) {
      if (piece.Sequence) {
        Sequence(piece.Bytes);
      } else {
        Text(piece.Bytes);
      }
    }
  }

  // The character and PC colour a cell shows, as the model would hold them.
  Cell At(int row, int column) const { return Line(row)[static_cast<size_t>(column - 1)]; }
  int Row() const { return row_; }
  int Column() const { return column_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int Wraps() const { return wraps_; }
  int ScrollsAtBottom() const { return scrolls_; }

 private:
  // Window row `row`, counted from 1.
  std::vector<Cell>& Line(int row) { return cells_[static_cast<size_t>(row - 1)]; }
  const std::vector<Cell>& Line(int row) const { return cells_[static_cast<size_t>(row - 1)]; }

  void Erase() {
    for (auto& row : cells_) {
      for (Cell& cell : row) cell = Cell{' ', 0};
    }
  }

  int PcColour() const {
    static const int kPcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = attributes_.Foreground;
    int pc = fg >= 90 ? 8 + kPcOf[fg - 90] : (fg >= 30 && fg <= 37 ? kPcOf[fg - 30] : 7);
    return pc + (attributes_.Blink ? 16 : 0);
  }

  void Sequence(const std::string& body) {
    char final = body.back();
    std::vector<int> n = SgrParameters(body[0] == '?' ? body.substr(1) : body);
    if (final == 'm') ApplySgr(attributes_, body);
    if (final == 'H') {
      row_ = std::clamp(n.size() > 0 && n[0] > 0 ? n[0] : 1, 1, rows_);
      column_ = std::clamp(n.size() > 1 && n[1] > 0 ? n[1] : 1, 1, columns_);
      pending_ = false;
    }
    if (final == 'J' && n[0] == 2) Erase();
    if (final == 'r') {
      top_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      bottom_ = std::min(n.size() > 1 && n[1] > 0 ? n[1] : rows_, rows_);
      row_ = column_ = 1;
      pending_ = false;
    }
    EXPECT_NE(final, 'S') << "ESC [ S scrolls nothing on a VT100";
  }

  void Scroll() {
    for (int r = top_; r < bottom_; ++r) Line(r) = Line(r + 1);
    for (Cell& cell : Line(bottom_)) cell = Cell{' ', 0};
  }

  void LineFeed() {
    if (row_ == bottom_) {
      Scroll();
      ++scrolls_;
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  void Text(const std::string& bytes) {
    for (char ch : bytes) {
      if (ch == '\a') continue;
      if (ch == '\n') {
        LineFeed();
        pending_ = false;
        continue;
      }
      if (pending_) {
        ++wraps_;
        pending_ = false;
        column_ = 1;
        LineFeed();
      }
      Line(row_)[static_cast<size_t>(column_ - 1)] =
          Cell{static_cast<unsigned char>(ch), static_cast<unsigned char>(PcColour())};
      if (column_ == columns_) {
        pending_ = true;
      } else {
        ++column_;
      }
    }
  }

  int rows_ = 0, columns_ = 0;
  std::vector<std::vector<Cell>> cells_;
  Attributes attributes_;
  int row_ = 1, column_ = 1;
  int top_ = 1, bottom_ = 1;
  bool pending_ = false;
  int wraps_ = 0, scrolls_ = 0;
};

}  // namespace zv
