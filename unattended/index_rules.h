// The rules of an unattended indexing run: one a line, "PATTERN = CATEGORY", the first that
// matches a file gives its category. A pattern is a DOS file pattern on the file's name
// ("*.BAS", "GAME*.*") or "image:PATTERN" on the name of the diskette image; the category
// is a number of FILTYPS.DAT or a name, which creates the category when none has it yet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_pattern.h"

namespace dz {

// A category as a rule or --default names it: a number, or a name in code page 437.
struct CategoryTarget {
  bool by_name = false;
  int number = 0;
  std::string name;
};

struct IndexRule {
  int line = 0;           // in the rules file, from 1
  std::string text;       // the line as written, blanks around it dropped (UTF-8)
  bool on_image = false;  // image:PATTERN
  FilePattern pattern;
  CategoryTarget target;
};

struct IndexRules {
  std::vector<IndexRule> rules;
  CategoryTarget fallback;  // --default, category 0 when none is given
};

// Reads the rules of `text`. Every line that cannot be read gives one problem
// ("line 3: no category after '='"); with any problem the rules are not to be used.
std::vector<std::string> ParseIndexRules(std::string_view text, IndexRules& rules);

// Reads a category given as --default: "" when it is fine, else the problem.
std::string ParseCategoryTarget(std::string_view text, CategoryTarget& target);

// Problems of the rules against FILTYPS.DAT as it is: a number beyond its `category_count`
// categories (a new category is made by naming it).
std::vector<std::string> CheckRuleNumbers(const IndexRules& rules, int category_count);

// The first rule that matches the file `name`.`extension` (parts without their blanks, code
// page 437) on the image `image_name` (its host name without the folder); null for none.
const IndexRule* FirstMatch(const IndexRules& rules, std::string_view image_name,
                            std::string_view name, std::string_view extension);

// Whether a name the category table holds (a loaded one is 20 bytes padded with blanks) is
// the name `target` gives, as far as FILTYPS.DAT keeps names and without regard to case.
bool NamesCategory(std::string_view table_entry, std::string_view target_name);

}  // namespace dz
