#include "catalog/search_pattern.h"

#include <cstddef>
#include <cstdint>

#include "pc/cp437.h"

namespace dz {
namespace {

// True when what is left of a pattern, at the end of the text, may match nothing.
bool MatchesEmpty(std::string_view pattern) {
  for (const char p : pattern) {
    if (p != '*' && p != '?') return false;
  }
  return true;
}

// The usual glob match that falls back only to the last '*' seen (enough, since a later
// '*' covers whatever an earlier one could), where a text running out early is forgiven
// to trailing '?'s and '*'s.
bool MatchesPart(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;  // position in the pattern after the last '*'
  size_t star_text = 0;                  // text position that '*' was last tried at
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                static_cast<uint8_t>(pattern[p]) == Cp437Upper(static_cast<uint8_t>(text[t])))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star;
      t = ++star_text;
    } else {
      return false;
    }
  }
  return MatchesEmpty(pattern.substr(p));
}

}  // namespace

FilePattern ParseFilePattern(std::string_view text) {
  FilePattern pattern;
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    pattern.name = Cp437UpperText(text);
    pattern.any_extension = true;
  } else {
    pattern.name = Cp437UpperText(text.substr(0, dot));
    pattern.extension = Cp437UpperText(text.substr(dot + 1));
  }
  return pattern;
}

bool Matches(const FilePattern& pattern, std::string_view name, std::string_view extension) {
  return MatchesPart(pattern.name, name) &&
         (pattern.any_extension || MatchesPart(pattern.extension, extension));
}

}  // namespace dz
