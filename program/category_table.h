// The in-memory list of category names, entries 0 to 150, kept for the whole program run.
#pragma once

#include <array>
#include <string>

#include "runtime/format.h"

namespace dz {

struct CategoryTable {
  static constexpr int kEntries = 151;
  std::array<std::string, kEntries> names{};

  // The entry under a number rounded half to even; outside 0..150: error 9.
  std::string& Entry(Extended number);
};

}  // namespace dz
