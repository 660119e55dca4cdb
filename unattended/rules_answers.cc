/*
 * CategoryOf runs once per file: it refreshes the view of the diskette when the disk ID changes,
 * takes the first matching rule or the fallback, and turns that target into a category number. The
 * tallies and the optional list of choices are updated last, from the number actually answered.
 */
#include "unattended/rules_answers.h"

#include "catalog/category_file.h"
#include "catalog/index_reader.h"
#include "program/program.h"

namespace dz {

RulesAnswers::RulesAnswers(const IndexRules& rules, const RuleSight& sight, DriveA& drive,
                           bool labels, bool keep_choices, Hooks hooks)
    : rules_(rules),
      sight_(sight),
      drive_(drive),
      labels_(labels),
      keep_choices_(keep_choices),
      hooks_(std::move(hooks)) {}

FileAnswer RulesAnswers::CategoryOf(Program& p, std::string_view dir_entry) {
  // An empty ID cannot tell two diskettes apart, so it never counts as already seen and the drive
  // is looked at again.
  if (p.disk_id != disk_id_ || disk_id_.empty()) {
    disk_id_ = p.disk_id;
    image_ = hooks_.image_name();
    std::string problem;
    seen_ = sight_.Look(drive_, image_, problem);
    if (!problem.empty()) unseen_.push_back(disk_id_ + ": " + problem);
  }
  const DirEntryName names = NameOfDirEntry(dir_entry);
  const IndexRule* rule = FirstMatch(rules_, seen_, names.name, names.extension);
  const CategoryTarget& target = rule != nullptr ? rule->target : rules_.fallback;
  FileAnswer answer;
  int category = target.number;
  if (target.by_name) {
    // From here 0 means "not found"; the search starts at 1, so a name never resolves to category
    // 0.
    category = 0;
    for (int k = 1; k <= p.category_count && k < CategoryTable::kEntries; ++k) {
      if (NamesCategory(p.categories.Entry(k), target.name)) {
        category = k;
        break;
      }
    }
    if (category == 0) {
      // A number above the last one, and the name: as the user makes a new category.
      category = NextCategoryNumber(p);
      if (category >= CategoryTable::kEntries) {
        problem_ = "no room for the new category '" + target.name +
                   "': FILTYPS.DAT holds the 150 categories the table can take";
        p.EndOfProgram(EndReason::kError);
      }
      // The name is filled in only for a new category; for an existing one the number alone is the
      // answer.
      answer.name = target.name;
    }
  }
  answer.typed = category;
  // The rule points into rules_.rules, so the subtraction gives its index: the third rule gives 2.
  const int rule_index = rule != nullptr ? static_cast<int>(rule - rules_.rules.data()) : -1;
  ++files_;
  ++per_category_[category];
  ++per_rule_[rule_index];
  if (keep_choices_) {
    choices_.push_back(
        {disk_id_, image_, seen_.dat_shown, std::string(dir_entry), category, rule_index});
  }
  return answer;
}

}  // namespace dz
