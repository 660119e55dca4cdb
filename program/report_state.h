// The state of one printed report: pages, lines, the table of contents and the totals.
// Its size is fixed (150 entries, 150 slots): it does not grow with the index.
#pragma once

#include <array>

#include "program/category_table.h"
#include "runtime/format.h"

namespace dz {

struct TocEntry {
  Single category = 0;
  Single page = 0;  // the page on which the category's section starts
};

struct CategoryTotals {
  Single files = 0;
  Single bytes = 0;
};

struct ReportState {
  // Appends an entry; a category outside 1..150 or a full list raises error 9.
  void AppendToc(Single category, Single page);
  // The slot of a category; outside 1..150 raises error 9.
  CategoryTotals& Totals(Extended category);
  const CategoryTotals& Totals(Extended category) const;

  Single page = 0;        // 0 before the first page header; each header adds 1 first
  Single line_count = 0;  // lines of the current page as the page-filling rules count them
  std::array<TocEntry, kMaxCategories> toc{};
  int toc_count = 0;
  std::array<CategoryTotals, kMaxCategories + 1> totals{};  // slots 1..150; 0 unused
  Single grand_bytes = 0;
  Single grand_files = 0;
  // The running sums of the section being printed; back to 0 once its totals are stored.
  Single section_bytes = 0;
  Single section_files = 0;
};

}  // namespace dz
