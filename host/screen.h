// The PC's 80 x 25 text screen as a model in memory: cells of (code page 437 byte,
// attribute) and the cursor. It is the one truth about the screen; front ends only show it.
#pragma once

#include <array>
#include <cstdint>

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

  int cursor_row = 1;
  int cursor_column = 1;

  // Raised by every change, so a front end can tell whether there is anything to draw.
  uint64_t generation = 0;

 private:
  std::array<Cell, kRows * kColumns> cells_{};
};

}  // namespace dz
