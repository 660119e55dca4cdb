// DOS file name patterns: a name and an extension, each matched position by position, where
// '?' stands for any character or none and '*' for the rest of its part.
#pragma once

#include <string_view>

namespace dz {

// Whether `name` (a host file name, split at its last dot) matches `pattern`, without
// regard to ASCII case. "*.*" matches every name; "*" only names without an extension.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace dz
