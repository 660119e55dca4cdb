// The PC's 80 x 25 text screen as a model in memory: cells of (code page 437 byte,
// attribute) and the cursor. It is the one truth about the screen; front ends only show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dz {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
};

class ScreenGrid {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Rows and columns count from 1.
  Cell& At(int row, int column) { return cells_[(row - 1) * kColumns + (column - 1)]; }
  const Cell& At(int row, int column) const { return cells_[(row - 1) * kColumns + (column - 1)]; }

  // Changes through these raise `generation`; a write through `At` must call `Touch`.
  void Put(int row, int column, uint8_t character, uint8_t attribute);
  void SetCursor(int row, int column);
  // Rows first..last become blanks in the attribute.
  void Blank(int first_row, int last_row, uint8_t attribute);
  // Rows first+1..last move up one row; row `last` becomes blanks in the attribute.
  void ScrollUp(int first_row, int last_row, uint8_t attribute);
  void Touch() { ++generation; }

  int cursor_row = 1;
  int cursor_column = 1;

  // Raised by every change, so a front end can tell whether there is anything to draw.
  uint64_t generation = 0;

 private:
  std::array<Cell, kRows * kColumns> cells_{};
};

// Row `row` as 80 glyphs in UTF-8, trailing blanks kept.
std::string ScreenRowText(const ScreenGrid& screen, int row);
// The 25 rows as UTF-8 glyphs, each row 80 characters and a line feed.
std::string ScreenText(const ScreenGrid& screen);
// The 25 rows of attributes, each row 80 two-digit upper-case hex bytes and a line feed.
std::string ScreenAttributes(const ScreenGrid& screen);

}  // namespace dz
