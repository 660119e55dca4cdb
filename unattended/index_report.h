// What an unattended indexing run tells on standard output: for a plan every file with
// its category and the rule that chose it, then the tally of files per category and per
// rule and the files that fell to the default; for a run the tally alone.
#pragma once

#include <cstdio>
#include <string>

#include "queries/query_output.h"
#include "unattended/rules_answers.h"

namespace dz {

struct CategoryTable;

struct IndexTally {
  long long diskettes = 0;
  std::string first_disk_id;  // empty when no diskette was counted
  std::string last_disk_id;
};

// `format` is table, csv or json. The category names are those of `table` at the end of
// the run. Gives false when standard output could not be written.
bool WriteIndexReport(std::FILE* out, OutputFormat format, bool plan, const IndexRules& rules,
                      const RulesAnswers& answers, const IndexTally& tally,
                      const CategoryTable& table);

}  // namespace dz
