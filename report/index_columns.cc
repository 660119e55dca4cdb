#include "report/index_columns.h"

namespace dz {
namespace {

constexpr size_t kCategoryColumns = 14;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view IndexColumns(std::string_view line, size_t first, size_t count) {
  if (first > line.size()) {
    return {};
  }
  return line.substr(first - 1, count);
}

Extended IndexLineCategory(std::string_view line) {
  const std::string_view head = line.substr(0, kCategoryColumns);
  // The form every line written by the indexing run has: the sign blank, one to three
  // digits, and a blank (or the end of the line). A blank ends a number, so its value is
  // those digits; anything else takes the general rule.
  if (head.size() >= 2 && head[0] == ' ' && IsDigit(head[1])) {
    int value = head[1] - '0';
    size_t at = 2;
    while (at < head.size() && at < 4 && IsDigit(head[at])) {
      value = value * 10 + (head[at] - '0');
      ++at;
    }
    if (at == head.size() || head[at] == ' ') {
      return value;
    }
  }
  return FloorOf(TextValue(head));
}

}  // namespace dz
