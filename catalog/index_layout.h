// The IndexLine, the line of DISK1.IDX (and of its sorted copy disk2.idx) that the indexing
// run writes for every categorised file: the items it is written as, and the columns where
// the readers (the report, the queries) find its fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/format.h"
#include "runtime/output.h"

namespace dz {

// Every DiskId is this followed by the number text of its diskette: 'DSK100- 12'.
inline constexpr std::string_view kDiskIdPrefix = "DSK100-";

// The DiskId of diskette `number`: 'DSK100- 1' for the first.
std::string DiskIdOf(Extended number);

// The items of one IndexLine: the category's number form, a zone move, the DirEntry, a
// zone move, the DiskId and the line end.
void PutIndexLine(OutputChannel& channel, Extended category, std::string_view dir_entry,
                  std::string_view disk_id);

// The bytes of one IndexLine, CR LF included, as a file receives them.
std::string IndexLineText(Extended category, std::string_view dir_entry, std::string_view disk_id);

namespace index_layout {

// Columns 1-14 hold the category's number form: its value there is the line's category.
inline constexpr size_t kCategoryColumns = kZoneWidth;
// The DirEntry is the 23 characters the directory listing gives for a file: the name in
// 8, a blank, the extension in 3, the size right-justified in 10, a blank.
inline constexpr size_t kDirEntryLength = 23;
inline constexpr size_t kNameOffset = 0, kNameLength = 8;
inline constexpr size_t kExtensionOffset = 9, kExtensionLength = 3;
inline constexpr size_t kSizeOffset = 12, kSizeLength = 10;

// With a category from 0 to 150 (a number form of up to 13 characters) the DirEntry stands
// in the zone from column 15, and the DiskId in the zone after the DirEntry, from column 43.
inline constexpr size_t kDirEntryColumn = kCategoryColumns + 1;
inline constexpr size_t kDiskIdColumn =
    (kCategoryColumns + kDirEntryLength) / kZoneWidth * kZoneWidth + kZoneWidth + 1;
static_assert(kDirEntryColumn == 15 && kDiskIdColumn == 43);

}  // namespace index_layout
}  // namespace dz
