/*
 * Slices index lines by column and finds their category, trying a plain digit scan before the
 * general number conversion.
 */
#include "report/index_columns.h"

namespace dz {
namespace {

constexpr size_t kCategoryColumns = 14;

}  // namespace

std::string_view IndexColumns(std::string_view line, size_t first, size_t count) {
  if (first > line.size()) {
    return {};
  }
  // Columns count from 1; a `first` of 0 would wrap here.
  return line.substr(first - 1, count);
}

Extended IndexLineCategory(std::string_view line) {
  const int quick = QuickIndexLineCategory(line);
  return quick >= 0 ? quick : FloorOf(TextValue(line.substr(0, kCategoryColumns)));
}

}  // namespace dz
