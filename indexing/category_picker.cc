#include "indexing/category_picker.h"

#include <cmath>
#include <string>

#include "catalog/category_file.h"
#include "program/program.h"

namespace dz {
namespace {

constexpr int kScreenColumns = 80;
constexpr int kMaxCellRows = 20;  // rows 2 to 21, the separator at most on row 22
constexpr int kDiskIdRow = 24;
constexpr int kDiskIdColumn = 38;
constexpr char kSeparatorChar = static_cast<char>(196);

// The number of rows the loop J = 1, 1 + c, 1 + 2c, ... while J <= count draws.
Extended RowsFor(Extended category_count, int cells_per_row) {
  if (category_count < 1) {
    return 0;
  }
  return std::floor((category_count - 1) / cells_per_row) + 1;
}

// Three number positions, a blank, and the text field filling the rest of the cell.
std::string NarrowCellFormat(int cell_width) {
  return "### \\" + std::string(static_cast<size_t>(cell_width - 6), ' ') + "\\";
}

void DrawCell(Program& p, FieldFormat& format, int n, int column) {
  Console& con = p.console;
  p.Step([&] { p.files.ReadRecord(kCategoryFile, n); });
  p.Step([&] { con.Locate(p.file_row, column); });
  p.Step([&] { con.PrintText(format.Number(n)); });
  p.Step([&] { con.PrintText(format.Text("-" + p.categories.Entry(n))); });
}

}  // namespace

PickerLayout PickerLayoutFor(Extended category_count) {
  PickerLayout layout;
  // Eight cells of 9 columns per row hold the 150 categories the table can take.
  while (RowsFor(category_count, layout.cells_per_row) > kMaxCellRows && layout.cells_per_row < 8) {
    ++layout.cells_per_row;
  }
  if (layout.cells_per_row > 3) {
    layout.stride = kScreenColumns / layout.cells_per_row;
    layout.cell_format = NarrowCellFormat(layout.stride - 1);
  }
  return layout;
}

void DrawCategoryPicker(Program& p) {
  Console& con = p.console;
  p.Step([&] { con.ClearScreen(); });
  p.Step([&] { p.file_row = 1; });
  p.Step([&] { con.Locate(kDiskIdRow, kDiskIdColumn); });
  p.Step([&] { con.PrintText(p.disk_id); });
  CountCategories(p);

  const PickerLayout layout = PickerLayoutFor(p.category_count);
  FieldFormat narrow;
  const bool standard = layout.cells_per_row == 3;
  if (!standard) {
    p.Step([&] { narrow.Set(layout.cell_format); });
  }
  FieldFormat& format = standard ? p.picker_format : narrow;

  for (int j = 1; j <= p.category_count; j += layout.cells_per_row) {
    p.Step([&] { p.file_row = Store(p.file_row + 1); });
    for (int k = 0; k < layout.cells_per_row; ++k) {
      const int n = j + k;
      // Only a narrow layout reaches beyond the last entry of the table.
      if (n >= CategoryTable::kEntries) {
        break;
      }
      DrawCell(p, format, n, 1 + k * layout.stride);
    }
  }

  p.Step([&] { con.Locate(p.file_row + 1, 1); });
  p.Step([&] { con.PrintText(std::string(kScreenColumns, kSeparatorChar)); });
  p.Step([&] { p.file_row = Store(p.file_row + 2); });
}

}  // namespace dz
