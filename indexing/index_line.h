// The index files: DISK1.IDX, to which one IndexLine is appended per categorised file, and
// its copy disk2.idx sorted from column 13 by the sort command at the end of a run.
#pragma once

#include <string_view>

#include "runtime/format.h"

namespace dz {

struct Program;

inline constexpr int kIndexFile = 3;  // DISK1.IDX in the file table

// Closes file 3 and opens DISK1.IDX as file 3 for appending (created empty when missing).
void OpenIndexForAppending(Program& p);

// One step: the whole line in one write, so it reaches the file whole or not at all, and a
// retry writes it again as one clean line.
void AppendIndexLine(Program& p, Extended category, std::string_view dir_entry,
                     std::string_view disk_id);

// "Please Wait --- Sorting Data" centred on the screen's current line, then the sort
// command. DISK1.IDX stays open: every line is in the file already.
void SortIndex(Program& p);

}  // namespace dz
