/*
 * Changes the screen grid in memory and reads it back as glyphs or hex attributes. Rows lie one
 * after another in a single array, so blanking and scrolling work on flat ranges of cells. A
 * change raises the generation once, after the cells or the cursor are set.
 */
#include "pc/screen.h"

#include <algorithm>
#include <cassert>

#include "pc/cp437.h"

namespace dz {

void ScreenGrid::Put(int row, int column, uint8_t character, uint8_t attribute) {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  At(row, column) = Cell{character, attribute};
  Touch();
}

void ScreenGrid::SetCursor(int row, int column) {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  cursor_row = row;
  cursor_column = column;
  Touch();
}

void ScreenGrid::Blank(int first_row, int last_row, uint8_t attribute) {
  assert(first_row >= 1 && last_row <= kRows);
  // An empty range changes nothing and leaves the generation alone.
  if (first_row > last_row) return;
  // The end is exclusive: rows 2..3 are cells 80 up to, but not including, 240.
  std::fill(cells_.begin() + (first_row - 1) * kColumns, cells_.begin() + last_row * kColumns,
            Cell{' ', attribute});
  Touch();
}

void ScreenGrid::ScrollUp(int first_row, int last_row, uint8_t attribute) {
  assert(first_row >= 1 && last_row <= kRows && first_row <= last_row);
  // A forward copy is right for this overlap because the target starts before the source. With a
  // single row the range is empty and only the blanking happens.
  std::copy(cells_.begin() + first_row * kColumns, cells_.begin() + last_row * kColumns,
            cells_.begin() + (first_row - 1) * kColumns);
  Blank(last_row, last_row, attribute);
}

std::string ScreenRowText(const ScreenGrid& screen, int row) {
  std::string text;
  text.reserve(ScreenGrid::kColumns);
  for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
    // A glyph may take several bytes in UTF-8, so the result can be longer than the 80 bytes
    // reserved.
    text += Cp437Utf8(screen.At(row, column).character);
  }
  return text;
}

std::string ScreenText(const ScreenGrid& screen) {
  std::string text;
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    text += ScreenRowText(screen, row);
    text += '\n';
  }
  return text;
}

std::string ScreenAttributes(const ScreenGrid& screen) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(ScreenGrid::kRows * (2 * ScreenGrid::kColumns + 1));
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      const uint8_t attribute = screen.At(row, column).attribute;
      // The high half comes first: attribute 31 is written "1F".
      text += kHex[attribute >> 4];
      text += kHex[attribute & 15];
    }
    text += '\n';
  }
  return text;
}

}  // namespace dz
