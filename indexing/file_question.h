// The dialogue on one file line: the DirEntry, the typed category number (refused and
// asked again when no category can have it), the name of a new category, and the name of
// the chosen category written over the entry.
#pragma once

#include <string_view>

#include "runtime/format.h"

namespace dz {

struct Program;
class IndexingAnswers;

// What a typed number selects.
struct CategoryChoice {
  enum class Kind { kExisting, kNew, kRefused };
  Kind kind = Kind::kRefused;
  int number = 0;  // the category selected or created
};

// The typed number is taken in single precision. Above `CategoryCount` it creates category
// `CategoryCount` + 1, whatever its value; otherwise it selects its rounded value. Refused:
// a rounded value outside 0..150, and a new category beyond the 150 the table holds.
CategoryChoice ChooseCategory(Extended typed, Extended category_count);

// Runs the dialogue on row `FileRow` and gives the whole number of the selected category.
// A new category is appended to the category file and the table, and marked pending. With
// `answers` the number and name come from them instead of the keyboard.
int AskFileCategory(Program& p, std::string_view dir_entry, IndexingAnswers* answers = nullptr);

}  // namespace dz
