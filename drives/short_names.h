// Short 8.3 names for host file names, made the way VFAT makes its aliases: a valid
// upper-case 8.3 name is kept, other names are upper-cased with invalid characters as '_',
// and get a numeric tail ("~1", "~2", ...) after a basis of six characters when they do not
// fit 8.3 or when their short form is taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dz {

struct ShortName {
  std::string name;       // 1 to 8 characters
  std::string extension;  // 0 to 3 characters
};

// Whether `name` is a DOS name as it stands: 1 to 8 characters, optionally a dot and 1 to 3
// more, all upper case or otherwise allowed in a short name.
bool IsValidShortName(std::string_view name);

// The short names of the entries of one directory, in the order given (the host names of
// UTF-8 text). Valid short names are kept first; the others take tails in the order given.
std::vector<ShortName> ShortNames(const std::vector<std::string>& host_names);

}  // namespace dz
