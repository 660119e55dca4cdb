#include "drives/short_names.h"

#include <cstring>
#include <map>
#include <set>

#include "base/ascii.h"

namespace dz {

namespace {

bool IsShortNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool IsValidPart(std::string_view part, size_t longest) {
  if (part.empty() || part.size() > longest) return false;
  for (char c : part) {
    if (!IsShortNameCharacter(c)) return false;
  }
  return true;
}

// The characters of a host name as a short name may hold them: upper case, each character
// that a short name cannot hold (a whole UTF-8 sequence counting as one) as '_', blanks
// dropped. Dots stay, to be split at.
std::string ShortCharacters(std::string_view host_name) {
  std::string out;
  for (size_t i = 0; i < host_name.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(host_name[i]);
    if (byte >= 0x80) {
      while (i + 1 < host_name.size() &&
             (static_cast<unsigned char>(host_name[i + 1]) & 0xC0) == 0x80) {
        ++i;
      }
      out += '_';
      continue;
    }
    char c = UpperAscii(static_cast<char>(byte));
    if (c == ' ') continue;
    out += (c == '.' || IsShortNameCharacter(c)) ? c : '_';
  }
  return out;
}

std::string Key(const ShortName& name) {
  return name.extension.empty() ? name.name : name.name + "." + name.extension;
}

ShortName Split(std::string_view text) {
  size_t dot = text.find('.');
  if (dot == std::string_view::npos) return ShortName{std::string(text), ""};
  return ShortName{std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

}  // namespace

bool IsValidShortName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsValidPart(name, 8);
  return IsValidPart(name.substr(0, dot), 8) && IsValidPart(name.substr(dot + 1), 3);
}

std::vector<ShortName> ShortNames(const std::vector<std::string>& host_names) {
  std::vector<ShortName> names(host_names.size());
  std::vector<bool> done(host_names.size(), false);
  std::set<std::string> taken;
  // Per basis of six characters and extension, which together make every candidate with a
  // tail, the tail to try first: every smaller one is taken already, and names are only
  // ever added, so the search need not start at 1 again (a folder of many long names with
  // one basis would cost the square of their number).
  std::map<std::string, int> next_tail;
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (IsValidShortName(host_names[i]) && taken.insert(host_names[i]).second) {
      names[i] = Split(host_names[i]);
      done[i] = true;
    }
  }
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (done[i]) continue;
    std::string characters = ShortCharacters(host_names[i]);
    size_t last_dot = characters.rfind('.');
    std::string base, extension;
    for (size_t k = 0; k < characters.size() && k != last_dot; ++k) {
      if (characters[k] != '.') base += characters[k];
    }
    if (last_dot != std::string::npos) extension = characters.substr(last_dot + 1, 3);
    // Only a difference of case keeps a name without a tail.
    std::string upper;
    for (char c : host_names[i]) upper += UpperAscii(c);
    ShortName candidate{base.substr(0, 8), extension};
    if (!IsValidShortName(upper) || !taken.insert(Key(candidate)).second) {
      int& tail_number =
          next_tail.try_emplace(base.substr(0, 6) + "." + extension, 1).first->second;
      for (;; ++tail_number) {
        std::string tail = "~" + std::to_string(tail_number);
        candidate.name = base.substr(0, std::min<size_t>(6, 8 - tail.size())) + tail;
        if (taken.insert(Key(candidate)).second) break;
      }
      ++tail_number;
    }
    names[i] = candidate;
  }
  return names;
}

}  // namespace dz
