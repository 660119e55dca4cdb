/*
 * Gives checked access to the names: 150.5 rounds to 150, 151 raises the error.
 */
#include "program/category_table.h"

#include "base/run_error.h"

namespace dz {

std::string& CategoryTable::Entry(Extended number) {
  const int index = ToWhole(number);
  if (index < 0 || index >= kEntries) {
    RaiseError(kErrListIndex);
  }
  return names[index];
}

}  // namespace dz
