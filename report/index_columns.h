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

}  // namespace dz
