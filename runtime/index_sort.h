// The sort behind "sort /+n": whole lines ordered by their bytes from column n to their end,
// stable, every line written with CR LF. Large inputs are sorted in runs on scratch files
// and merged, and a line too long for memory is merged from the input itself, so memory stays
// bounded and the time grows with the input as n log n whatever its lines are.
#pragma once

#include <cstddef>

#include "hostfiles/dos_file_services.h"

namespace dz {

// Input bytes held in memory at once; a larger input is sorted in runs of half this size,
// one sorted while the next is read.
constexpr size_t kSortMemoryLimit = 64u << 20;

// Reads `input` from its start to its end or its first byte 26 and writes the sorted
// lines to `output`. A CR LF, an LF and a CR alone each end a line, and every line is written
// with CR LF, a last line without a line end too. Lines compare byte by byte (unsigned)
// from `column` (1-based); a line shorter than that compares as empty; a line that is the
// beginning of another comes first; equal keys keep their input order. With
// `output_at_start` (a new, empty output that is not appended to) the last merge of a large
// input may write parts of the output at their offsets, several at once.
DosError SortLines(DosFileServices& dos, const DosHandle& input, const DosHandle& output,
                   size_t column, size_t memory_limit = kSortMemoryLimit,
                   bool output_at_start = false);

}  // namespace dz
