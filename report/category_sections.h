// The body of the printed catalogue: one section per category that has lines in the
// sorted index, each page opened by a page header, closed by the section's totals.
#pragma once

#include <cstddef>
#include <string>

namespace dz {

struct Program;

// How the sections read the index. The plain rules read disk2.idx from its start once for
// every category. With `one_pass`, the first pass keeps the lines of the later categories for
// them, in buckets of about `bucket_memory` bytes of memory and a scratch file; the printer
// bytes, the steps and the poll points between lines are the same.
struct SectionReading {
  bool one_pass = true;
  size_t bucket_memory = 2u << 20;
};

// Walks the categories of FILTYPS.DAT (opened as file 1, name field bound) in record order
// and prints a section for each that has lines in disk2.idx (file 2). Fills the report's
// table of contents and totals. Leaves file 1 open and the printer at the top of a fresh
// page.
void PrintCategorySections(Program& p, const SectionReading& reading = {});

// The header name of a page header: cut after the first blank of the first two adjacent
// blanks that start at positions 1 to 18; otherwise unchanged.
std::string TrimmedHeaderName(std::string name);

}  // namespace dz
