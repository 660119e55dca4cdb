// The category picker: the DiskId on row 24, every category in a numbered cell from row 2
// on, a separator line below the cells, and the rows below it for the file lines.
#pragma once

#include <string>
#include <string_view>

#include "runtime/format.h"

namespace dz {

struct Program;

// Two number positions, a blank, a 22-column text field: a 25-character cell.
inline constexpr std::string_view kPickerCellFormat = "## \\                    \\";

// How the cells are laid out for a number of categories. Up to 60 categories: three cells
// of 25 characters per row at columns 1, 27 and 53. With more, more and narrower cells
// per row (with three number positions), so that the cells never take more than rows 2-21.
struct PickerLayout {
  int cells_per_row = 3;
  int stride = 26;  // from the start of one cell to the start of the next
  std::string cell_format{kPickerCellFormat};
};

PickerLayout PickerLayoutFor(Extended category_count);

// Clears the screen, shows the DiskId, recounts `CategoryCount` from the category file and
// draws every cell from the CategoryTable, reading record n of the file for cell n (the
// buffer keeps the last record read). Leaves `FileRow`, and the cursor, on the first row
// below the separator.
void DrawCategoryPicker(Program& p);

}  // namespace dz
