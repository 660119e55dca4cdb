// The screen model read back as text, for the checks of tests.
#pragma once

#include <string>

#include "pc/screen.h"

namespace dz::testing {

// `length` characters of row `row` from `column` on, as their code page 437 bytes; the whole
// row of 80 by default.
inline std::string ScreenText(const ScreenGrid& screen, int row, int column = 1,
                              int length = ScreenGrid::kColumns) {
  std::string text;
  for (int c = column; c < column + length && c <= ScreenGrid::kColumns; ++c) {
    text.push_back(static_cast<char>(screen.At(row, c).character));
  }
  return text;
}

// Row `row` without its trailing blanks.
inline std::string TrimmedRow(const ScreenGrid& screen, int row) {
  std::string text = ScreenText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace dz::testing
