// What a line of the index must be like for `find` to report it: its file name matches one
// of the patterns, and its category and diskette are among those asked for, if any.
#pragma once

#include <string>
#include <vector>

#include "catalog/index_reader.h"
#include "catalog/search_pattern.h"
#include "runtime/format.h"

namespace dz {

class FindFilter {
 public:
  // From the arguments as typed (UTF-8): patterns; categories by number or by name (in
  // any case, by the rule of the patterns); diskettes by DiskId (blanks and ASCII case aside) or by
  // number. False with a message for the user when one of them cannot be used.
  bool Build(const std::vector<std::string>& patterns, const std::vector<std::string>& categories,
             const std::vector<std::string>& disks, const CategoryNames& names, std::string& error);

  bool Passes(const IndexEntry& entry) const;

 private:
  std::vector<FilePattern> patterns_;
  std::vector<Extended> categories_;  // none: any category
  std::vector<std::string> disks_;    // without blanks, in upper case; none: any diskette
};

}  // namespace dz
