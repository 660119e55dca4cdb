// Formatted fields: a format text with number fields ("##") and text fields ("\  \", "!",
// "&") that items are formatted into, one after another, the format used again at its end.
#pragma once

#include <string>
#include <string_view>

#include "runtime/format.h"

namespace dz {

class FieldFormat {
 public:
  // Makes `format` current and puts the field position at its start. Longer than 255
  // characters: error 5. A text field with a non-blank inside or without its closing
  // backslash: error 5 (raised when the field is reached).
  void Set(std::string_view format);
  // The text of one number item: literals up to the field, the field, literals after it.
  // At a text field: error 13.
  std::string Number(Extended value);
  // The text of one text item. At a number field: error 13.
  std::string Text(std::string_view text);

 private:
  // One item: `number` for a number item, null for the text item `text`.
  std::string FormatItem(const Extended* number, std::string_view text);

  std::string format_;
  size_t position_ = 0;
};

}  // namespace dz
