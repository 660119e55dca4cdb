// The rules file of `index` over any bytes: every problem names a line of the file, a line
// is a rule or a problem but never both, the rules keep the order of their lines, and the
// rule chosen for a file is the first that matches it on its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "unattended/index_rules.h"

namespace {

using dz::fuzz::Check;
using dz::fuzz::Escaped;

// The diskette every rule of `rules` sees: one root folder, UTILS, holds a match of each
// path rule, and the DATs give the image one name.
dz::DisketteSeen SeenBy(const dz::IndexRules& rules) {
  dz::DisketteSeen seen;
  seen.image = "Set 1.img";
  seen.dat_names = {"Star Trader v1.1 (1991)"};
  for (const dz::IndexRule& rule : rules.rules) {
    seen.folders.push_back(rule.subject == dz::RuleSubject::kPath
                               ? std::vector<std::string>{"UTILS"}
                               : std::vector<std::string>{});
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  dz::IndexRules rules;
  const std::vector<std::string> problems = dz::ParseIndexRules(text, rules);

  // The lines as the parser counts them: a last one without its line end too.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                    (!text.empty() && text.back() != '\n' ? 1 : 0);
  std::set<int> problem_lines;
  for (const std::string& problem : problems) {
    int line = 0;
    Check(std::sscanf(problem.c_str(), "line %d: ", &line) == 1 && line >= 1 && line <= lines,
          "a problem names a line of the file", problem + "\n" + Escaped(text));
    problem_lines.insert(line);
  }
  int last = 0;
  for (const dz::IndexRule& rule : rules.rules) {
    Check(rule.line > last, "the rules keep the order of their lines", Escaped(text));
    Check(!problem_lines.contains(rule.line), "a line is a rule or a problem", Escaped(text));
    Check(!rule.text.empty() && rule.text[0] != '#', "a rule is no blank or comment line");
    last = rule.line;
  }

  const dz::DisketteSeen seen = SeenBy(rules);
  const std::string names[][2] = {{"UTILS", ""}, {"GAME", "BAS"}, {"README", "TXT"}, {"A", "B"}};
  for (const auto& [name, extension] : names) {
    const dz::IndexRule* chosen = dz::FirstMatch(rules, seen, name, extension);
    const dz::IndexRule* first = nullptr;
    for (const dz::IndexRule& rule : rules.rules) {
      dz::IndexRules alone;
      alone.rules.push_back(rule);
      if (dz::FirstMatch(alone, SeenBy(alone), name, extension) != nullptr) {
        first = &rule;
        break;
      }
    }
    Check(chosen == first, "the first rule that matches on its own is chosen",
          name + "." + extension + "\n" + Escaped(text));
  }
  return 0;
}
