/*
 * Turns the arguments of a search into lists of patterns, category numbers and diskette keys, then
 * tests index entries against them. Build does the parsing once, so that Passes only compares. It
 * stops at the first unusable argument with the lists partly filled, so the filter is for use only
 * after it returns true. An entry must match one item of each list; an empty category or diskette
 * list lets everything through, but an empty pattern list nothing.
 */
#include "queries/query_filter.h"

#include <algorithm>
#include <string_view>

#include "pc/cp437.h"
#include "queries/query_output.h"

namespace dz {
namespace {

// A DiskCounter field has room for nine digits; no category number comes near.
constexpr size_t kMaxDigits = 9;

// kNone tells the caller to read the text as a name. The value is set only with kValue.
enum class Number { kNone, kValue, kTooLarge };

// Digits only make a number; its value is that of its digits after any leading zeros.
Number NumberOf(std::string_view text, Extended& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return Number::kNone;
  }
  // "007" starts at index 2 and gives 7. For "000" the search finds nothing, and the minimum keeps
  // the last zero, so the value is 0.
  const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  if (text.size() - first > kMaxDigits) return Number::kTooLarge;
  value = TextValue(text.substr(first));
  return Number::kValue;
}

// Skips blanks while comparing, so no string is built per entry. The key must come without blanks
// and in upper case. The final length test rejects a mere prefix: "AB 1" does not match "AB12".
bool SameDisk(std::string_view disk_id, std::string_view key) {
  size_t k = 0;
  for (const char c : disk_id) {
    if (c == ' ') continue;
    if (k == key.size() || UpperAscii(c) != key[k]) return false;
    ++k;
  }
  return k == key.size();
}

std::string DiskKey(std::string_view disk_id) {
  std::string key;
  for (const char c : disk_id) {
    if (c != ' ') key.push_back(UpperAscii(c));
  }
  return key;
}

std::string Lacking(const char* what, const std::string& text) {
  return std::string(what) + " '" + text + "' holds a character that code page 437 lacks";
}

}  // namespace

bool FindFilter::Build(const std::vector<std::string>& patterns,
                       const std::vector<std::string>& categories,
                       const std::vector<std::string>& disks, const CategoryNames& names,
                       std::string& error) {
  std::string cp437;
  for (const std::string& pattern : patterns) {
    if (pattern.empty()) {
      error = "an empty PATTERN matches no file; '*' matches every file";
      return false;
    }
    if (!ToCp437(pattern, cp437)) {
      error = Lacking("PATTERN", pattern);
      return false;
    }
    patterns_.push_back(ParseFilePattern(cp437));
  }
  Extended number = 0;
  for (const std::string& category : categories) {
    const Number kind = NumberOf(category, number);
    // Digits are taken as a number even if a category has them as its name.
    if (kind != Number::kNone) {
      if (kind == Number::kTooLarge) {
        error = "category number '" + category + "' is out of range";
        return false;
      }
      categories_.push_back(number);
      continue;
    }
    const size_t before = categories_.size();
    // For a text of blanks only, npos + 1 wraps to 0 and the name looked up is empty.
    const size_t end = category.find_last_not_of(' ');  // the names have no padding either
    if (ToCp437(std::string_view(category).substr(0, end + 1), cp437)) {
      // No stop at the first match: every category of that name is accepted.
      for (int k = 1; k <= names.Count(); ++k) {
        if (SameIgnoringCp437Case(names.NameOf(k), cp437)) categories_.push_back(k);
      }
    }
    // Also reached when the name has a character outside the code page, since then nothing was
    // added.
    if (categories_.size() == before) {
      error = "no category is named '" + category + "'";
      return false;
    }
  }
  for (const std::string& disk : disks) {
    const Number kind = NumberOf(disk, number);
    if (kind == Number::kTooLarge) {
      error = "diskette number '" + disk + "' is out of range";
      return false;
    }
    // "7" and "007" give the same key, as it is built from the value and not the typed digits.
    if (kind == Number::kValue) {
      // The DiskId of diskette n, without its blank.
      disks_.push_back(std::string(kDiskIdPrefix) + NumberText(number).substr(1));
    } else if (ToCp437(disk, cp437)) {
      disks_.push_back(DiskKey(cp437));
    } else {
      error = Lacking("DISKID", disk);
      return false;
    }
  }
  return true;
}

bool FindFilter::Passes(const IndexEntry& entry) const {
  const auto any = [](const auto& list, const auto& matches) {
    return std::any_of(list.begin(), list.end(), matches);
  };
  return any(patterns_,
             [&](const FilePattern& p) { return Matches(p, entry.name, entry.extension); }) &&
         (categories_.empty() ||
          any(categories_, [&](Extended category) { return entry.category == category; })) &&
         (disks_.empty() ||
          any(disks_, [&](const std::string& disk) { return SameDisk(entry.disk_id, disk); }));
}

}  // namespace dz
