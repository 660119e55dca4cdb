// The answers of an unattended indexing run: each file's category from the first rule that
// matches it, else from --default, given as the user would type it, with a tally of what
// was chosen, and, for a plan, every choice.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "indexing/indexing_answers.h"
#include "unattended/index_rules.h"
#include "unattended/rule_sight.h"

namespace dz {

// One file's category and the rule that chose it.
struct FileChoice {
  std::string disk_id;
  std::string image;      // the image's name, as the rules saw it
  std::string dat_names;  // the names DATs give the image (UTF-8), "; " between
  std::string dir_entry;  // code page 437
  int category = 0;
  int rule = -1;  // the index in IndexRules::rules; -1 for the default
};

class RulesAnswers : public IndexingAnswers {
 public:
  struct Hooks {
    std::function<std::string()> image_name;  // the name of the image in the drive
    std::function<bool()> another;            // whether another diskette is to be indexed
  };
  // `sight` looks at the diskette in `drive` as each diskette's first file is asked for.
  RulesAnswers(const IndexRules& rules, const RuleSight& sight, DriveA& drive, bool labels,
               bool keep_choices, Hooks hooks);

  bool LabelsWanted() override { return labels_; }
  FileAnswer CategoryOf(Program& p, std::string_view dir_entry) override;
  bool AnotherDiskette(Program&) override { return hooks_.another(); }

  long long Files() const { return files_; }
  const std::map<int, long long>& PerCategory() const { return per_category_; }
  const std::map<int, long long>& PerRule() const { return per_rule_; }  // -1: the default
  const std::vector<FileChoice>& Choices() const { return choices_; }
  // Why the answers ended the run (no room for a new category); empty otherwise.
  const std::string& Problem() const { return problem_; }
  // The diskettes whose volume the path and dat: rules could not see, and why, one line
  // each ("DSK100- 2: read(...): ..."); their files were matched by the other rules alone.
  const std::vector<std::string>& Unseen() const { return unseen_; }

 private:
  const IndexRules& rules_;
  const RuleSight& sight_;
  DriveA& drive_;
  bool labels_;
  bool keep_choices_;
  Hooks hooks_;
  long long files_ = 0;
  std::map<int, long long> per_category_;
  std::map<int, long long> per_rule_;
  std::vector<FileChoice> choices_;
  std::string problem_;
  std::vector<std::string> unseen_;
  // The rules see the same diskette for every file of it.
  std::string disk_id_;
  std::string image_;  // UTF-8
  DisketteSeen seen_;
};

}  // namespace dz
