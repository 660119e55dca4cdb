// The indexing run, the action of F1: label question, then diskette after diskette, each
// categorised file appended to the index, and the sort at the end.
#pragma once

#include <string>

#include "runtime/format.h"

namespace dz {

struct Program;
class IndexingAnswers;

// Returns when the run has finished; the caller then enters the main menu.
void RunIndexing(Program& program);

// The same run with every question answered by `answers`: no key is waited for, and the
// recovery handler is not installed, so a drive that is not ready or a printer failure
// ends the program (the error path) instead of asking for a key.
void RunAnsweredIndexing(Program& program, IndexingAnswers& answers);

// The DiskId of the next diskette, the DiskCounter + 1: 'DSK100- 1' for the first.
std::string DiskIdFor(Extended disk_counter);

}  // namespace dz
