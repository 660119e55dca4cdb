// The state of one printed report: pages, lines, the table of contents and the totals.
#pragma once

#include <array>
#include <vector>

#include "platform/format.h"

namespace dz {

struct TocEntry {
  Single category = 0;
  Single page = 0;
};

struct CategoryTotals {
  Single files = 0;
  Single bytes = 0;
};

struct ReportState {
  static constexpr int kMaxTocEntries = 150;
  Single page = 0;
  Single line_count = 0;
  std::vector<TocEntry> toc;                  // at most 150 entries
  std::array<CategoryTotals, 151> totals{};   // slots 1..150
  Single grand_bytes = 0;
  Single grand_files = 0;
  Single section_bytes = 0;
  Single section_files = 0;
};

}  // namespace dz
