// The diskette label: six printer lines with the DiskId on the third, centred on column 18,
// printed for every diskette when labels were asked for.
#pragma once

#include <string_view>

namespace dz {

struct Program;

// Column 18 - length / 2, halves to the even neighbour: 14 for 9 characters, 13 for 10,
// 12 for 11 and 12.
int LabelColumn(std::string_view disk_id);

// Each line is one step: a printer failure prompts and prints that whole line again.
void PrintLabel(Program& p, std::string_view disk_id);

}  // namespace dz
