// The last pages of the catalogue: one entry per printed section with its first page,
// its totals and an estimate of the diskettes it would fill, then the grand totals.
#pragma once

#include <cstddef>

namespace dz {

struct Program;

// Starts at the top of a fresh page with file 1 (FILTYPS.DAT, name field bound) open;
// leaves the printer at the top of the next page. Every page has 66 lines.
void PrintTableOfContents(Program& p);

// The number of full stops on a name line whose page number form has `form_length`
// characters: 55, fewer when the number would otherwise run past column 80.
size_t TocLeaderLength(size_t form_length);

}  // namespace dz
