#include "program/report_state.h"

#include "base/run_error.h"

namespace dz {
namespace {

// The slot index of a category number, or error 9 when it names no slot.
int SlotOf(Extended category) {
  if (!(category >= 1 && category <= kMaxCategories)) {
    RaiseError(kErrListIndex, "category " + NumberText(category) + " beyond the report's 150");
  }
  return ToWhole(category);
}

}  // namespace

void ReportState::AppendToc(Single category, Single page_number) {
  SlotOf(category);
  if (toc_count >= kMaxCategories) {
    RaiseError(kErrListIndex, "table of contents full");
  }
  toc[toc_count] = TocEntry{category, page_number};
  ++toc_count;
}

CategoryTotals& ReportState::Totals(Extended category) { return totals[SlotOf(category)]; }

const CategoryTotals& ReportState::Totals(Extended category) const {
  return totals[SlotOf(category)];
}

}  // namespace dz
