// The in-memory list of category names, entries 0 to 150, kept for the whole program run.
#pragma once

#include <array>
#include <string>

#include "runtime/format.h"

namespace dz {

// The categories the program can hold: numbers 1 to 150, in FILTYPS.DAT, in the table and
// in the report.
inline constexpr int kMaxCategories = 150;

struct CategoryTable {
  static constexpr int kEntries = kMaxCategories + 1;  // entry 0 and the categories
  std::array<std::string, kEntries> names{};

  // The entry under a number rounded half to even; outside 0..150: error 9.
  std::string& Entry(Extended number);
};

}  // namespace dz
