// The category file FILTYPS.DAT: 30-byte records, each a 20-byte name and a 10-byte second
// field, record n being category n; the second field of record 1 holds the DiskCounter.
#pragma once

#include <string_view>

#include "runtime/format.h"

namespace dz {

struct Program;

inline constexpr int kCategoryFile = 1;  // its number in the file table
inline constexpr int kCategoryRecordLength = 30;
inline constexpr int kCategoryNameWidth = 20;
inline constexpr int kCategorySecondWidth = 10;
// The two views over the one record buffer, in binding order.
inline constexpr int kNameView = 0;
inline constexpr int kCounterView = 1;

// For the indexing run: closes file 1, opens FILTYPS.DAT as file 1 for random access
// (created empty when missing) and binds the name view and the counter view.
void OpenCategoryFileForIndexing(Program& p);

// For the report, once it has closed all files: opens "filtyps.dat" as file 1 in mode "r"
// with 30-byte records and binds only the name view (field kNameView). Records beyond the
// end read as NUL bytes; the file is created empty when missing.
void OpenCategoryFileForReport(Program& p);

// `CategoryCount` = length of the open file 1 / 30, unrounded, stored in single precision
// like every number the program keeps.
void CountCategories(Program& p);

// Counts the categories and sets CategoryTable entries 1 to `CategoryCount` to the name
// views of records 1, 2, ... Entries above the count keep what they held. A 151st record
// raises error 9.
void LoadCategoryTable(Program& p);

// Reads record 1 and gives the numeric value of its counter view (0 for NUL bytes).
Extended ReadDiskCounter(Program& p);

// Reads record 1 afresh, stores the text form of its counter + 1 into the counter view and
// writes record 1 back; its name field goes back as it was read.
void AdvanceDiskCounter(Program& p);

// The number a new category gets: `CategoryCount` + 1, rounded as record numbers are.
int NextCategoryNumber(const Program& p);

// Appends category `NextCategoryNumber`: the name into the name view (cut or padded to 20
// bytes; the counter view keeps whatever the buffer held), that record written, the count
// increased by one and the CategoryTable entry set to the name as typed. The caller makes
// sure the number is inside the table. Gives the new category's number.
int AppendCategory(Program& p, std::string_view name);

}  // namespace dz
