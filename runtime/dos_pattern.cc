#include "runtime/dos_pattern.h"

#include <algorithm>

#include "runtime/format.h"

namespace dz {

namespace {

// One part: positions beyond either text are blanks, as in the blank-padded fields of a
// DOS directory entry, so '?' also matches the end of a shorter part.
bool MatchesPart(std::string_view pattern, std::string_view part, size_t field_width) {
  size_t width = std::max({field_width, pattern.size(), part.size()});
  for (size_t i = 0; i < width; ++i) {
    char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;
    if (p == '?') continue;
    char c = i < part.size() ? part[i] : ' ';
    if (UpperAscii(p) != UpperAscii(c)) return false;
  }
  return true;
}

void Split(std::string_view text, std::string_view& base, std::string_view& extension) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    base = text;
    extension = {};
  } else {
    base = text.substr(0, dot);
    extension = text.substr(dot + 1);
  }
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_extension, name_base, name_extension;
  Split(pattern, pattern_base, pattern_extension);
  Split(name, name_base, name_extension);
  return MatchesPart(pattern_base, name_base, 8) &&
         MatchesPart(pattern_extension, name_extension, 3);
}

}  // namespace dz
