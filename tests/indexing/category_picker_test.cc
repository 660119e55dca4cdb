#include "indexing/category_picker.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/category_file.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/support/program_fixture.h"

namespace dz {
namespace {

using testing::CategoryRecord;

const std::string kSeparator(80, static_cast<char>(196));

// A cell of the three-cell layout: the number in two positions, a blank, the dash and the
// name in 22 columns.
std::string Cell(int n, const std::string& name) {
  std::string number = std::to_string(n);
  number.insert(0, 2 - number.size(), ' ');
  std::string text = "-" + name;
  text.resize(22, ' ');
  return number + " " + text;
}

// Every "N -CM" of a row (a number, a blank, the dash and a name made of C and a number)
// as the pair (N, M).
std::vector<std::pair<std::string, std::string>> NumberedCells(const std::string& text) {
  const auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])); };
  std::vector<std::pair<std::string, std::string>> cells;
  for (size_t at = text.find(" -C"); at != std::string::npos; at = text.find(" -C", at + 1)) {
    size_t begin = at;
    while (begin > 0 && digit(begin - 1)) --begin;
    size_t end = at + 3;
    while (end < text.size() && digit(end)) ++end;
    const bool word_goes_on =
        end < text.size() &&
        (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
    if (begin == at || end == at + 3 || word_goes_on) continue;
    cells.emplace_back(text.substr(begin, at - begin), text.substr(at + 3, end - at - 3));
  }
  return cells;
}

class CategoryPickerTest : public testing::ProgramTest {
 protected:
  // A category file of `count` records named C1, C2, ..., loaded into the table.
  void Categories(int count) {
    std::string file;
    for (int n = 1; n <= count; ++n) {
      file += CategoryRecord("C" + std::to_string(n), n == 3 ? "THIRD" : "");
    }
    work.Write("FILTYPS.DAT", file);
    OpenCategoryFileForIndexing(program);
    LoadCategoryTable(program);
  }
  void Draw() {
    program.disk_id = "DSK100- 1";
    program.picker_format.Set(kPickerCellFormat);
    DrawCategoryPicker(program);
  }
  std::string Loaded(int n) const { return CategoryRecord("C" + std::to_string(n)).substr(0, 20); }
  std::string Row3(const std::string& a, const std::string& b, const std::string& c) const {
    return a + " " + b + " " + c + "   ";
  }
};

TEST_F(CategoryPickerTest, LayoutUpToSixtyCategories) {
  const std::string disk_id_row = std::string(37, ' ') + "DSK100- 1";
  struct Case {
    int count;
    int separator_row;
  };
  for (const Case c : {Case{0, 2}, Case{3, 3}, Case{4, 4}, Case{60, 22}}) {
    SCOPED_TRACE("categories: " + std::to_string(c.count));
    Categories(c.count);
    Draw();
    EXPECT_EQ(Trimmed(1), "");
    for (int row = 2; row < c.separator_row; ++row) {
      const int first = 3 * (row - 1) - 2;
      const auto cell = [&](int n) { return Cell(n, n <= c.count ? Loaded(n) : ""); };
      EXPECT_EQ(Row(row), Row3(cell(first), cell(first + 1), cell(first + 2))) << "row " << row;
    }
    EXPECT_EQ(Row(c.separator_row), kSeparator);
    for (int row = c.separator_row + 1; row <= 25; ++row) {
      EXPECT_EQ(Trimmed(row), row == 24 ? disk_id_row : "") << "row " << row;
    }
    EXPECT_EQ(program.file_row, c.separator_row + 1);
    EXPECT_EQ(program.console.CursorRow(), c.separator_row + 1);
    EXPECT_EQ(program.console.CursorColumn(), 1);
  }
}

// Cells beyond the count show what the table holds under their number: a name made during
// the run shows its first 21 characters.
TEST_F(CategoryPickerTest, CellsBeyondTheCountShowTheTableEntry) {
  Categories(4);
  program.categories.names[5] = "Pictures and drawings of every kind";
  Draw();
  EXPECT_EQ(Row(3), Row3(Cell(4, Loaded(4)), Cell(5, "Pictures and drawings"), Cell(6, "")));
}

// An appended record takes its second field from the last record the picker read: record
// 3 itself when the count is a multiple of three, NUL bytes beyond the end otherwise.
TEST_F(CategoryPickerTest, LastRecordReadGivesTheSecondFieldOfAnAppendedRecord) {
  struct Case {
    int count;
    std::string second_field;
  };
  for (const Case& c : {Case{3, "THIRD     "}, Case{4, std::string(10, '\0')}}) {
    SCOPED_TRACE("categories: " + std::to_string(c.count));
    Categories(c.count);
    Draw();
    AppendCategory(program, "New");
    EXPECT_EQ(work.Read("FILTYPS.DAT").substr(c.count * 30),
              "New" + std::string(17, ' ') + c.second_field);
  }
}

// With more than 60 categories the cells get narrower and more per row: every category
// still stands with its number on rows 2-21, the separator at most on row 22, the file
// lines start at row 23 at the latest, and the DiskId on row 24 stays.
TEST_F(CategoryPickerTest, EveryCountUpToTheTableFitsTheScreen) {
  for (int count = 0; count <= 150; ++count) {
    SCOPED_TRACE("categories: " + std::to_string(count));
    Categories(count);
    Draw();
    const int file_row = static_cast<int>(program.file_row);
    ASSERT_LE(file_row, 23);
    EXPECT_EQ(Row(file_row - 1), kSeparator);
    std::set<int> shown;
    for (int row = 2; row < file_row - 1; ++row) {
      const std::string text = Row(row);
      for (const auto& [number, name_number] : NumberedCells(text)) {
        EXPECT_EQ(number, name_number) << "row " << row << ": " << text;
        shown.insert(std::stoi(number));
      }
    }
    EXPECT_EQ(shown.size(), static_cast<size_t>(count));
    EXPECT_TRUE(count == 0 || (*shown.begin() == 1 && *shown.rbegin() == count));
    EXPECT_EQ(Trimmed(24), std::string(37, ' ') + "DSK100- 1");
  }
}

}  // namespace
}  // namespace dz
