#include "indexing/file_question.h"

#include <string>

#include "catalog/category_file.h"
#include "indexing/indexing_answers.h"
#include "program/program.h"

namespace dz {
namespace {

constexpr int kNameColumn = 25;
constexpr int kScreenColumns = 80;
constexpr int kLastEntry = CategoryTable::kEntries - 1;

bool InTable(int number) { return number >= 0 && number <= kLastEntry; }

// Blanks from the input mark to the end of the row, so the refused entry is gone.
void EraseEntry(Program& p, int row, int column) {
  Console& con = p.console;
  p.Step([&] { con.Locate(row, column); });
  const std::string blanks(static_cast<size_t>(kScreenColumns + 1 - column), ' ');
  p.Step([&] { con.PrintText(blanks); });
}

// The chosen category's name over the input mark and echo.
void ShowChosenName(Program& p, int number) {
  Console& con = p.console;
  p.Step([&] { con.Locate(p.file_row, kNameColumn); });
  p.Step([&] { con.PrintText(p.categories.Entry(number)); });
  p.Step([&] { con.NewLine(); });
}

}  // namespace

CategoryChoice ChooseCategory(Extended typed, Extended category_count) {
  CategoryChoice choice;
  // Far outside the table (or beyond single precision): refused before it is stored.
  if (!(typed > -1 && typed < kLastEntry + 1)) {
    return choice;
  }
  const Single number = Store(typed);
  if (!InTable(ToWhole(number))) {
    return choice;
  }
  if (number > category_count) {
    choice.number = ToWhole(category_count + 1);
    choice.kind =
        InTable(choice.number) ? CategoryChoice::Kind::kNew : CategoryChoice::Kind::kRefused;
  } else {
    choice.number = ToWhole(number);
    choice.kind = CategoryChoice::Kind::kExisting;
  }
  return choice;
}

// An answer given in place of the keyboard: the same steps on the files as the typed one.
int AnsweredCategory(Program& p, const FileAnswer& answer) {
  CategoryChoice choice = p.Step([&] { return ChooseCategory(answer.typed, p.category_count); });
  // The answers select only what the table can hold; anything else is the table's
  // index error, which ends the run.
  if (choice.kind == CategoryChoice::Kind::kRefused) {
    p.Step([&] { RaiseError(kErrListIndex, "a category outside the table"); });
  }
  if (choice.kind == CategoryChoice::Kind::kNew) {
    choice.number = AppendCategory(p, answer.name);
    p.Step([&] { p.new_category_pending = true; });
  }
  ShowChosenName(p, choice.number);
  return choice.number;
}

int AskFileCategory(Program& p, std::string_view dir_entry, IndexingAnswers* answers) {
  Console& con = p.console;
  p.Step([&] { con.Locate(p.file_row, 1); });
  p.Step([&] { con.PrintText(dir_entry); });
  p.Step([&] { con.PrintText("  "); });
  if (answers != nullptr) {
    return AnsweredCategory(p, answers->CategoryOf(p, dir_entry));
  }
  const int mark_row = con.CursorRow();
  const int mark_column = con.CursorColumn();

  Extended typed = p.Step([&] { return con.InputNumber(""); });
  CategoryChoice choice = p.Step([&] { return ChooseCategory(typed, p.category_count); });
  while (choice.kind == CategoryChoice::Kind::kRefused) {
    p.Step([&] { con.Beep(); });
    EraseEntry(p, mark_row, mark_column);
    p.Step([&] { con.Locate(mark_row, mark_column); });
    typed = p.Step([&] { return con.InputNumber(""); });
    choice = p.Step([&] { return ChooseCategory(typed, p.category_count); });
  }

  if (choice.kind == CategoryChoice::Kind::kNew) {
    p.Step([&] { con.Locate(p.file_row, kNameColumn); });
    const std::string name = p.Step([&] { return con.InputText(""); });
    choice.number = AppendCategory(p, name);
    p.Step([&] { p.new_category_pending = true; });
  }

  ShowChosenName(p, choice.number);
  return choice.number;
}

}  // namespace dz
