// The rules of an unattended indexing run: one a line, "PATTERN = CATEGORY", the first that
// matches a file gives its category. A pattern is a DOS file pattern on the file's name
// ("*.BAS", "GAME*.*"), a path pattern ("UTILS\*.EXE") on what a root folder holds,
// "image:PATTERN" on the name of the diskette image, or "dat:PATTERN" on the names DAT files
// give the image; the category is a number of FILTYPS.DAT or a name, which creates the
// category when none has it yet.
//
// Only the root's entries get index lines, and the queries give an entry inside a folder the
// category of the root folder it lies in; so a path pattern chooses the category of a root
// folder: the folder matches when an entry of the diskette's tree in it matches the pattern,
// folder by folder from the root, at the pattern's depth (as `find` matches paths).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_pattern.h"
#include "queries/entry_filter.h"

namespace dz {

// A category as a rule or --default names it: a number, or a name in code page 437.
struct CategoryTarget {
  bool by_name = false;
  int number = 0;
  std::string name;
};

// What a rule's pattern is matched against.
enum class RuleSubject {
  kFile,   // the file's name
  kPath,   // the entries of the diskette's tree inside a root folder
  kImage,  // image:PATTERN, the image's name
  kDat,    // dat:PATTERN, each name the DATs give the image
};

struct IndexRule {
  int line = 0;      // in the rules file, from 1
  std::string text;  // the line as written, blanks around it dropped (UTF-8)
  RuleSubject subject = RuleSubject::kFile;
  // kFile and kImage: split at the last dot. kDat: the whole pattern as the name part, with
  // any extension, for a DAT's name is no DOS name and is matched whole, dots and all.
  FilePattern pattern;
  EntryFilter path;  // kPath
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

// Problems of the rules when no DAT file is given: every dat: rule is one.
std::vector<std::string> CheckDatRules(const IndexRules& rules, bool dats_given);

// Whether a rule looks at the diskette's whole volume (a path or a dat: rule).
bool RulesSeeVolume(const IndexRules& rules);

// What the rules see of one diskette beside each file's name. Texts in code page 437.
struct DisketteSeen {
  std::string image;                   // the image's host name without the folder
  std::vector<std::string> dat_names;  // the names the DATs give the image, in their order
  std::string dat_shown;               // the same as the DATs write them (UTF-8), "; " between
  // By the index of a rule in IndexRules::rules: for a path rule the root folders ("UTILS",
  // "OLD.V1", upper case) that hold an entry matching it; empty for the other rules.
  std::vector<std::vector<std::string>> folders;
};

// Problems of the rules against FILTYPS.DAT as it is: a number beyond its `category_count`
// categories (a new category is made by naming it).
std::vector<std::string> CheckRuleNumbers(const IndexRules& rules, int category_count);

// The first rule that matches the root entry `name`.`extension` (parts without their
// blanks, code page 437) of the diskette `seen`; null for none.
const IndexRule* FirstMatch(const IndexRules& rules, const DisketteSeen& seen,
                            std::string_view name, std::string_view extension);

// Whether a name the category table holds (a loaded one is 20 bytes padded with blanks) is
// the name `target` gives, as far as FILTYPS.DAT keeps names and without regard to case.
bool NamesCategory(std::string_view table_entry, std::string_view target_name);

}  // namespace dz
