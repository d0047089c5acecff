// A VT terminal just large enough to replay what the console writes, for
// the tests that check the terminal shows the screen model: the written
// bytes cut into sequences and text, SGR attributes, and MiniTerminal.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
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

// The numbers of a sequence's parameters (the final byte left out); an
// empty one is 0, and a byte other than a digit or ';' counts for nothing.
inline std::vector<int> SgrParameters(const std::string& sequence) {
  std::vector<int> numbers{0};
  for (size_t i = 0; i + 1 < sequence.size(); ++i) {
    char c = sequence[i];
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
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

// Just enough of a VT terminal of any size, by xterm's rules, to replay what
// the console writes: the escape sequences read byte by byte across writes
// (CAN and SUB cancel one), cursor position, save and restore, SGR, erase
// display, the scrolling region (one with its top not above its bottom is
// ignored, as xterm does), line feeds that scroll at its bottom, and text
// with the deferred wrap of the last column. It counts every character that
// wrapped and every ESC [ S, which a VT100 lacks.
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
    pending_ = false;
  }

  void Feed(const std::string& out) {
    for (char ch : out) Take(static_cast<unsigned char>(ch));
  }

  // The character and PC colour a cell shows, as the model would hold them.
  Cell At(int row, int column) const { return Line(row)[static_cast<size_t>(column - 1)]; }
  int Row() const { return row_; }
  int Column() const { return column_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int Wraps() const { return wraps_; }
  int ScrollsAtBottom() const { return scrolls_; }
  int ScrollUps() const { return scrollUps_; }

 private:
  enum class State { Ground, Escape, Csi };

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

  void Take(unsigned char ch) {
    if (ch == 0x18 || ch == 0x1a) {  // CAN, SUB: no sequence goes on
      state_ = State::Ground;
      return;
    }
    if (ch == 0x1b) {
      state_ = State::Escape;
      return;
    }
    if (state_ == State::Escape) {
      state_ = State::Ground;
      if (ch == '[') {
        state_ = State::Csi;
        sequence_.clear();
      } else if (ch == '7') {
        saved_ = {row_, column_};
      } else if (ch == '8') {
        row_ = std::min(saved_.first, rows_);
        column_ = std::min(saved_.second, columns_);
        pending_ = false;
      }
      return;
    }
    if (state_ == State::Csi) {
      if (ch < 0x20) {
        Control(ch);  // a control inside a sequence acts, as on xterm
        return;
      }
      sequence_ += static_cast<char>(ch);
      if (ch >= 0x40 && ch <= 0x7e) {
        state_ = State::Ground;
        Sequence(sequence_);
      }
      return;
    }
    if (ch < 0x20) {
      Control(ch);
    } else {
      Character(ch);
    }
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
      int top = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      int bottom = std::min(n.size() > 1 && n[1] > 0 ? n[1] : rows_, rows_);
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
        row_ = column_ = 1;
        pending_ = false;
      }
    }
    if (final == 'S') ++scrollUps_;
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

  void Control(unsigned char ch) {
    if (ch == '\n') {
      LineFeed();
      pending_ = false;
    } else if (ch == '\r') {
      column_ = 1;
      pending_ = false;
    }
  }

  void Character(unsigned char ch) {
    if (pending_) {
      ++wraps_;
      pending_ = false;
      column_ = 1;
      LineFeed();
    }
    Line(row_)[static_cast<size_t>(column_ - 1)] =
        Cell{ch, static_cast<unsigned char>(PcColour())};
    if (column_ == columns_) {
      pending_ = true;
    } else {
      ++column_;
    }
  }

  int rows_ = 0, columns_ = 0;
  std::vector<std::vector<Cell>> cells_;
  Attributes attributes_;
  int row_ = 1, column_ = 1;
  std::pair<int, int> saved_{1, 1};
  int top_ = 1, bottom_ = 1;
  bool pending_ = false;
  State state_ = State::Ground;
  std::string sequence_;
  int wraps_ = 0, scrolls_ = 0, scrollUps_ = 0;
};

}  // namespace zv
