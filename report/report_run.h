// The report run, the action of F2: the printed catalogue with its cover page, category
// sections and table of contents.
#pragma once

namespace dz {

struct Program;

// Returns when the last page is printed; the caller then enters the main menu.
void RunReport(Program& program);

}  // namespace dz
