/*
 * Applies UpperAscii byte by byte to whole texts; the comparison checks the lengths first, which
 * keeps its index inside both texts.
 */
#include "base/ascii.h"

namespace dz {

std::string UpperAsciiText(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) {
    c = UpperAscii(c);
  }
  return upper;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace dz
