// DESCRIPT.ION, the list of file descriptions a folder may hold: one line per file, its name
// (or a quoted long name), blanks, then the text. Lines without a text are left out.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dz {

// Each line's file name and text, as the file has them (code page 437).
std::vector<std::pair<std::string, std::string>> ReadDescriptionFile(std::string_view bytes);

}  // namespace dz
