/*
 * Turns the text of a rules file into an ordered list of rules, checks them, and finds the rule
 * for a file. ParseIndexRules() collects a message for each bad line and goes on, so one pass
 * reports them all. CheckRuleNumbers() and CheckDatRules() then test the parsed rules against the
 * number of categories and the DAT files given. FirstMatch() ties seen.folders to the rules by
 * position, so the list must keep its order once the folders are filled in.
 */
#include "unattended/index_rules.h"

#include <algorithm>
#include <map>

#include "catalog/category_file.h"
#include "pc/cp437.h"
#include "program/category_table.h"
#include "queries/query_output.h"

namespace dz {
namespace {

constexpr std::string_view kImagePrefix = "image:";
constexpr std::string_view kDatPrefix = "dat:";
// Bytes that no DOS file name holds; '*' and '?' are the pattern's own.
constexpr std::string_view kNotInDosNames = " \"+,/:;<=>[]|";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         SameIgnoringCp437Case(text.substr(0, prefix.size()), prefix);
}

// The name a category keeps in FILTYPS.DAT, compared without case: its first 20 bytes
// without the blanks and NULs that pad it.
std::string KeptName(std::string_view name) {
  // The cut comes before the trimming, so a blank that lands in the last kept place is dropped
  // too: 19 letters, a blank and more text compare as the 19 letters alone.
  name = name.substr(0, std::min<size_t>(name.size(), kCategoryNameWidth));
  const size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  return Cp437UpperText(last == std::string_view::npos ? std::string_view()
                                                       : name.substr(0, last + 1));
}

// Why `pattern` cannot be a pattern on `subject`; empty when it can.
std::string PatternProblem(std::string_view pattern, RuleSubject subject) {
  if (pattern.empty()) return "no pattern before '='";
  for (const char c : pattern) {
    // The cast matters where char is signed: bytes from 0x80 up, as in accented letters, would be
    // negative and pass for control characters.
    if (static_cast<unsigned char>(c) < 32) return "a control character in the pattern";
  }
  // Names of images and DAT files are not bound to DOS rules, so blanks, commas and the like are
  // allowed in their patterns.
  if (subject == RuleSubject::kImage || subject == RuleSubject::kDat) return {};
  if (subject == RuleSubject::kPath) {
    if (pattern.back() == '\\') return "no file pattern after the last '\\' of the path";
    if (pattern.find("\\\\") != std::string_view::npos) return "an empty folder name in the path";
  }
  // This also refuses a drive letter: "A:\GAMES\*.EXE" stops at the ':'.
  if (const size_t bad = pattern.find_first_of(kNotInDosNames); bad != std::string_view::npos) {
    return "'" + std::string(1, pattern[bad]) + "' in the pattern: no DOS file name holds it";
  }
  return {};
}

}  // namespace

// Text made only of digits is taken as a number, anything else as a name. `target` is written only
// on success; on a problem it keeps its old value.
std::string ParseCategoryTarget(std::string_view text, CategoryTarget& target) {
  text = Trim(text);
  if (text.empty()) return "no category after '='";
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    // Skips leading zeros but leaves at least one digit: "007" becomes "7", and "000", where no
    // other digit is found, becomes "0".
    const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    // The length is tested first, so std::stoi sees at most three digits and cannot overflow on a
    // long number.
    if (text.size() - first > 3 ||
        std::stoi(std::string(text.substr(first))) >= CategoryTable::kEntries) {
      return "category " + std::string(text) + " is beyond the 150 the table holds";
    }
    target = {false, std::stoi(std::string(text.substr(first))), {}};
    return {};
  }
  std::string cp437;
  if (!ToCp437(text, cp437)) return "the category name holds a character that code page 437 lacks";
  // A typed name ends at its first comma.
  if (cp437.find(',') != std::string::npos) return "a comma in the category name";
  for (const char c : cp437) {
    if (static_cast<unsigned char>(c) < 32) return "a control character in the category name";
  }
  target = {true, 0, cp437};
  return {};
}

// Adds the good rules to `rules` in file order, which is also their order of precedence. Bad lines
// are left out of it, so the list is complete only when no problems are returned.
std::vector<std::string> ParseIndexRules(std::string_view text, IndexRules& rules) {
  std::vector<std::string> problems;
  std::map<std::string, std::pair<std::string, int>> names;  // kept name: as written, line
  int number = 0;
  while (!text.empty()) {
    // Blank lines and comments are counted too, so the numbers in messages agree with a text
    // editor.
    ++number;
    const size_t end = text.find('\n');
    // Without a newline `end` is npos and substr takes all that is left, so a last line with no
    // line end is read as well.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    // A '#' starts a comment only at the head of a line; further on it belongs to the rule.
    if (line.empty() || line[0] == '#') continue;
    const auto fail = [&](const std::string& why) {
      problems.push_back("line " + std::to_string(number) + ": " + why);
    };
    // The line is split at the first '=', so a category name may hold one but a pattern may not:
    // "*.TXT = A=B" gives the name "A=B".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      fail("no '=' between the pattern and the category");
      continue;
    }
    IndexRule rule;
    rule.line = number;
    rule.text = std::string(line);
    std::string_view pattern = Trim(line.substr(0, equals));
    // The prefixes are tested before the backslash, so an image or DAT pattern that contains one
    // does not become a path rule.
    if (StartsWithIgnoringCase(pattern, kImagePrefix)) {
      rule.subject = RuleSubject::kImage;
      pattern = Trim(pattern.substr(kImagePrefix.size()));
    } else if (StartsWithIgnoringCase(pattern, kDatPrefix)) {
      rule.subject = RuleSubject::kDat;
      pattern = Trim(pattern.substr(kDatPrefix.size()));
    } else {
      // Every path is taken from the root: a backslash before it says nothing more.
      if (pattern.size() > 1 && pattern[0] == '\\') pattern.remove_prefix(1);
      // Looks at what is left once a leading backslash is gone: "\DOS\*.COM" is a path rule,
      // "\*.COM" is not. A lone "\" was kept whole, so it is refused as a path without a file
      // pattern.
      if (pattern.find('\\') != std::string_view::npos) rule.subject = RuleSubject::kPath;
    }
    if (const std::string why = PatternProblem(pattern, rule.subject); !why.empty()) {
      fail(why);
      continue;
    }
    std::string cp437;
    if (!ToCp437(pattern, cp437)) {
      fail("the pattern holds a character that code page 437 lacks");
      continue;
    }
    if (rule.subject == RuleSubject::kDat) {
      // The whole name goes in the first part and the extension stays empty, as a dot in a DAT
      // name divides nothing. FirstMatch() passes an empty extension to agree with this.
      rule.pattern = {Cp437UpperText(cp437), {}, true};
    } else if (rule.subject == RuleSubject::kPath) {
      std::string why;
      // Build() takes the pattern as written, not the converted copy; for a path the conversion
      // above serves only as a check.
      if (!rule.path.Build({std::string(pattern)}, {}, {}, {}, {}, {}, why)) {
        fail(why);
        continue;
      }
    } else {
      rule.pattern = ParseFilePattern(cp437);
    }
    if (const std::string why = ParseCategoryTarget(line.substr(equals + 1), rule.target);
        !why.empty()) {
      fail(why);
      continue;
    }
    if (rule.target.by_name) {
      // Two names that FILTYPS.DAT would keep alike are one category there.
      const auto [at, fresh] =
          names.try_emplace(KeptName(rule.target.name), rule.target.name, number);
      // try_emplace keeps the first name seen. The same name may come back on later lines if it is
      // written exactly alike; a different one with the same kept form is refused.
      if (!fresh && at->second.first != rule.target.name) {
        fail("the category name starts with the same 20 characters as the one of line " +
             std::to_string(at->second.second) + ", and FILTYPS.DAT keeps 20");
        continue;
      }
    }
    rules.rules.push_back(std::move(rule));
  }
  return problems;
}

// Separate from the parsing because it needs the number of categories in the catalogue. With 12
// categories the number 12 passes and 13 is refused; names always pass, as a new one can make a
// category.
std::vector<std::string> CheckRuleNumbers(const IndexRules& rules, int category_count) {
  std::vector<std::string> problems;
  const auto check = [&](const CategoryTarget& target, const std::string& where) {
    if (!target.by_name && target.number > category_count) {
      problems.push_back(where + ": category " + std::to_string(target.number) +
                         " does not exist (FILTYPS.DAT holds " + std::to_string(category_count) +
                         "); give a name to make a new category");
    }
  };
  for (const IndexRule& rule : rules.rules) check(rule.target, "line " + std::to_string(rule.line));
  // The default category is not in the list of rules, so it needs its own check.
  check(rules.fallback, "--default");
  return problems;
}

std::vector<std::string> CheckDatRules(const IndexRules& rules, bool dats_given) {
  std::vector<std::string> problems;
  if (dats_given) return problems;
  for (const IndexRule& rule : rules.rules) {
    if (rule.subject == RuleSubject::kDat) {
      problems.push_back("line " + std::to_string(rule.line) +
                         ": a dat: rule needs the DAT files that name the images; give them "
                         "with --dat FILE.dat");
    }
  }
  return problems;
}

bool RulesSeeVolume(const IndexRules& rules) {
  // Path and DAT rules are the ones that FirstMatch() answers from seen.folders and
  // seen.dat_names; the others need only the names of the file and the image.
  return std::any_of(rules.rules.begin(), rules.rules.end(), [](const IndexRule& rule) {
    return rule.subject == RuleSubject::kPath || rule.subject == RuleSubject::kDat;
  });
}

// The result points into rules.rules, so it holds only while that vector is unchanged. nullptr
// means no rule matched and the default applies.
const IndexRule* FirstMatch(const IndexRules& rules, const DisketteSeen& seen,
                            std::string_view name, std::string_view extension) {
  const std::string_view image = seen.image;
  // The last dot divides the name: "DISK.01.IMG" gives "DISK.01" and "IMG". With no dot the whole
  // name is the base and the extension is empty.
  const size_t dot = image.rfind('.');
  const std::string_view image_base = image.substr(0, dot);
  const std::string_view image_extension =
      dot == std::string_view::npos ? std::string_view() : image.substr(dot + 1);
  std::string folder;  // the entry's name as a root folder of the tree, made when first asked
  for (size_t i = 0; i < rules.rules.size(); ++i) {
    const IndexRule& rule = rules.rules[i];
    bool matches = false;
    switch (rule.subject) {
      case RuleSubject::kFile:
        matches = Matches(rule.pattern, name, extension);
        break;
      case RuleSubject::kImage:
        matches = Matches(rule.pattern, image_base, image_extension);
        break;
      case RuleSubject::kDat:
        // An image can have several DAT names; one that fits is enough.
        matches = std::any_of(
            seen.dat_names.begin(), seen.dat_names.end(),
            [&](const std::string& dat_name) { return Matches(rule.pattern, dat_name, {}); });
        break;
      case RuleSubject::kPath:
        // folders[i] belongs to rule i. A list that is too short or empty means the rule found
        // nothing on this diskette, so it does not match.
        if (i < seen.folders.size() && !seen.folders[i].empty()) {
          // Built once for all path rules: name SRC with extension V1 gives "SRC.V1", without an
          // extension "SRC".
          if (folder.empty()) {
            folder = Cp437UpperText(name);
            if (!extension.empty()) folder.append(".").append(Cp437UpperText(extension));
          }
          const std::vector<std::string>& held = seen.folders[i];
          // The comparison is exact, so seen.folders must hold its names in upper case as well.
          matches = std::find(held.begin(), held.end(), folder) != held.end();
        }
        break;
    }
    // The first match wins, so a narrow rule has to stand above a broad one such as "*.*".
    if (matches) return &rule;
  }
  return nullptr;
}

// Both sides are cut to the kept width, so a longer typed name still finds the entry that was
// stored shortened.
bool NamesCategory(std::string_view table_entry, std::string_view target_name) {
  return KeptName(table_entry) == KeptName(target_name);
}

}  // namespace dz
