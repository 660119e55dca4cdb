// The reader's view of an IndexLine of the sorted index: the category a line belongs to
// and the column ranges the report prints. Per-line work of the report, kept cheap.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/format.h"

namespace dz {

// Columns `first` (from 1) to `first + count - 1` of a line, or as much of them as the
// line holds; empty when the line ends before `first`.
std::string_view IndexColumns(std::string_view line, size_t first, size_t count);

// The category of a line: the whole part (`FloorOf`) of the `TextValue` of its columns
// 1-14, so three-digit categories read as themselves.
Extended IndexLineCategory(std::string_view line);

// The category of a line in the form every line of the indexing run has: the sign blank,
// one to three digits, then a blank or the end of the line. A blank ends a number, so the
// digits are the value `IndexLineCategory` gives. -1 for a line in any other form.
inline int QuickIndexLineCategory(std::string_view line) {
  const auto digit = [&](size_t at) {
    return at < line.size() ? static_cast<unsigned>(line[at] - '0') : 10u;
  };
  if (line.size() < 2 || line[0] != ' ' || digit(1) > 9) return -1;
  int value = static_cast<int>(digit(1));
  size_t at = 2;
  for (; at < 4 && digit(at) <= 9; ++at) value = value * 10 + static_cast<int>(digit(at));
  return at == line.size() || line[at] == ' ' ? value : -1;
}

}  // namespace dz
