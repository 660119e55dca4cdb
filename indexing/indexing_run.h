// The indexing run, the action of F1: label question, then diskette after diskette, each
// categorised file appended to the index, and the sort at the end.
#pragma once

namespace dz {

struct Program;

// Returns when the run has finished; the caller then enters the main menu.
void RunIndexing(Program& program);

}  // namespace dz
