/*
 * Finds a line's category, by the quick reading where that applies and by full number conversion
 * elsewhere, and prepares the masked comparison of CategoryTest.
 */
#include "catalog/index_columns.h"

#include <string>

#include "catalog/index_layout.h"

namespace dz {
Extended IndexLineCategory(std::string_view line) {
  const int quick = QuickIndexLineCategory(line);
  return quick >= 0 ? quick : FloorOf(TextValue(line.substr(0, index_layout::kCategoryColumns)));
}

CategoryTest::CategoryTest(Extended category) : category_(category) {
  if (category != FloorOf(category) || category < 0 || category > 999) return;
  const std::string usual = " " + std::to_string(static_cast<int>(category)) + " ";
  // Category 12 sets four bytes, " 12 ", and the mask ignores the other four. Copying both as
  // bytes matches the way a line is loaded, whatever the machine's byte order.
  char bytes[sizeof pattern_] = {};
  char ones[sizeof mask_] = {};
  std::memcpy(bytes, usual.data(), usual.size());
  std::memset(ones, 0xFF, usual.size());
  std::memcpy(&pattern_, bytes, sizeof pattern_);
  std::memcpy(&mask_, ones, sizeof mask_);
}

}  // namespace dz
