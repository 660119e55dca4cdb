// The body of the printed catalogue: one section per category that has lines in the
// sorted index, each page opened by a page header, closed by the section's totals.
#pragma once

#include <string>

namespace dz {

struct Program;

// Walks the categories of FILTYPS.DAT (opened as file 1, name field bound) in record order
// and reads disk2.idx (file 2) from its start once for each. Fills the report's table of
// contents and totals. Leaves file 1 open and the printer at the top of a fresh page.
void PrintCategorySections(Program& p);

// The header name of a page header: cut after the first blank of the first two adjacent
// blanks that start at positions 1 to 18; otherwise unchanged.
std::string TrimmedHeaderName(std::string name);

}  // namespace dz
