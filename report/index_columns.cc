#include "report/index_columns.h"

#include <string>

namespace dz {
namespace {

constexpr size_t kCategoryColumns = 14;

}  // namespace

std::string_view IndexColumns(std::string_view line, size_t first, size_t count) {
  if (first > line.size()) {
    return {};
  }
  return line.substr(first - 1, count);
}

Extended IndexLineCategory(std::string_view line) {
  const int quick = QuickIndexLineCategory(line);
  return quick >= 0 ? quick : FloorOf(TextValue(line.substr(0, kCategoryColumns)));
}

CategoryTest::CategoryTest(Extended category) : category_(category) {
  if (category != FloorOf(category) || category < 0 || category > 999) return;
  const std::string usual = " " + std::to_string(static_cast<int>(category)) + " ";
  for (size_t i = 0; i < usual.size(); ++i) {
    pattern_ |= uint64_t{static_cast<unsigned char>(usual[i])} << (8 * i);
    mask_ |= uint64_t{0xFF} << (8 * i);
  }
}

}  // namespace dz
