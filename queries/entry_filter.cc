#include "queries/entry_filter.h"

#include <algorithm>
#include <cctype>

#include "pc/cp437.h"
#include "queries/query_output.h"

namespace dz {
namespace {

// The folders and name of a path; a member of an archive ("GAMES\TETRIS.ZIP!README.TXT")
// has the archive as a folder. A '!' in a DOS name ("!READ.ME", "HI!.TXT") is no such mark:
// only one after a name with an extension is.
std::vector<std::string_view> PartsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = 0; at < path.size(); ++at) {
    const bool member_mark =
        path[at] == '!' && path.substr(start, at - start).find('.') != std::string_view::npos;
    if (path[at] != '\\' && !member_mark) continue;
    if (at > start) parts.push_back(path.substr(start, at - start));
    start = at + 1;
  }
  if (start < path.size()) parts.push_back(path.substr(start));
  return parts;
}

// The last of PartsOf(path), found from the end.
std::string_view LastPart(std::string_view path) {
  std::string_view part = path.substr(path.rfind('\\') + 1);  // all of it without a backslash
  for (size_t dot = part.find('.'); dot != std::string_view::npos; dot = part.find('.')) {
    const size_t mark = part.find('!', dot);
    if (mark == std::string_view::npos) break;
    part = part.substr(mark + 1);
  }
  return part;
}

// A folder's or file's name split at its last dot, as directory entries hold them.
bool MatchesPart(const FilePattern& pattern, std::string_view part) {
  const size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) return Matches(pattern, part, {});
  return Matches(pattern, part.substr(0, dot), part.substr(dot + 1));
}

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

// The run of printable ASCII that `text` begins with: the same bytes in the stored UTF-8,
// its letters compared without regard to case the way the patterns compare them.
std::string PrintableHead(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && Printable(text[end])) ++end;
  return std::string(text.substr(0, end));
}
std::string PrintableTail(std::string_view text) {
  size_t start = text.size();
  while (start > 0 && Printable(text[start - 1])) --start;
  return std::string(text.substr(start));
}

// The characters of a pattern's part before its first wildcard, and after its last.
std::string_view LiteralHead(std::string_view part) {
  return part.substr(0, std::min(part.find_first_of("*?"), part.size()));
}
std::string_view LiteralTail(std::string_view part) {
  const size_t last = part.find_last_of("*?");
  return last == std::string_view::npos ? part : part.substr(last + 1);
}

// How a name (the last part of a path) that matches `pattern` ends. A literal end of the
// extension ends the text (the extension follows the last dot); with no wildcard in it the
// dot is fixed, and so is the name when it has no wildcard either.
std::string NameEnd(const FilePattern& pattern) {
  if (pattern.any_extension || pattern.extension.empty()) return {};
  const std::string_view tail = LiteralTail(pattern.extension);
  if (tail.size() != pattern.extension.size()) return PrintableTail(tail);
  std::string end = "." + pattern.extension;
  if (LiteralHead(pattern.name).size() == pattern.name.size()) end = pattern.name + end;
  return PrintableTail(end);
}

// How the first part of a path that matches `pattern` begins: its name's literal head, and
// when the name is all literal and the extension begins with a literal (so that the part
// has a dot), the dot and that literal.
std::string PartStart(const FilePattern& pattern) {
  std::string start(LiteralHead(pattern.name));
  const std::string_view extension = LiteralHead(pattern.extension);
  if (start.size() == pattern.name.size() && !pattern.any_extension && !extension.empty()) {
    start += "." + std::string(extension);
  }
  return PrintableHead(start);
}

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  }
  const int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool SizeOf(const std::string& text, std::optional<uint64_t>& size) {
  uint64_t value = 0;
  size_t at = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
  }
  if (at == 0) return false;
  uint64_t unit = 1;
  if (at + 1 == text.size() && (text[at] == 'k' || text[at] == 'K')) {
    unit = 1024;
  } else if (at + 1 == text.size() && (text[at] == 'm' || text[at] == 'M')) {
    unit = 1024 * 1024;
  } else if (at != text.size()) {
    return false;
  }
  if (value > UINT64_MAX / unit) return false;
  size = value * unit;
  return true;
}

}  // namespace

bool EntryFilter::Build(const std::vector<std::string>& patterns,
                        const std::vector<std::string>& folders, const std::string& newer,
                        const std::string& older, const std::string& min_size,
                        const std::string& max_size, std::string& error) {
  std::string cp437;
  for (const std::string& pattern : patterns) {
    if (!ToCp437(pattern, cp437)) {
      error = "PATTERN '" + pattern + "' holds a character that code page 437 lacks";
      return false;
    }
    const std::vector<std::string_view> parts = PartsOf(cp437);
    if (parts.empty()) {
      error = "an empty PATTERN matches no file; '*' matches every file";
      return false;
    }
    PathPattern path;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
      path.folders.push_back(ParseFilePattern(parts[i]));
    path.name = ParseFilePattern(parts.back());
    asks_more_ = asks_more_ || parts.size() > 1;
    patterns_.push_back(std::move(path));
  }
  for (const std::string& folder : folders) {
    if (!ToCp437(folder, cp437)) {
      error = "--path '" + folder + "' holds a character that code page 437 lacks";
      return false;
    }
    std::string key;
    for (const std::string_view part : PartsOf(cp437)) {
      key += (key.empty() ? "" : "\\") + Cp437UpperText(part);
    }
    folders_.push_back(key);
    asks_more_ = true;
  }
  for (const auto& [text, field, flag] :
       {std::tuple{&newer, &newer_, "--newer"}, std::tuple{&older, &older_, "--older"}}) {
    if (text->empty()) continue;
    if (!IsDate(*text)) {
      error = std::string(flag) + " takes a date YYYY-MM-DD, not '" + *text + "'";
      return false;
    }
    *field = *text;
    asks_more_ = true;
  }
  for (const auto& [text, field, flag] : {std::tuple{&min_size, &min_size_, "--min-size"},
                                          std::tuple{&max_size, &max_size_, "--max-size"}}) {
    if (text->empty()) continue;
    if (!SizeOf(*text, *field)) {
      error = std::string(flag) + " takes a size in bytes (or with K or M), not '" + *text + "'";
      return false;
    }
    asks_more_ = true;
  }
  return true;
}

PathNarrowing EntryFilter::Narrowing() const {
  PathNarrowing narrowing;
  for (const std::string& folder : folders_) {
    if (folder.empty()) {  // the root: any path
      narrowing.folders.clear();
      break;
    }
    narrowing.folders.push_back(PrintableHead(folder + "\\"));
    if (narrowing.folders.back().empty()) {
      narrowing.folders.clear();
      break;
    }
  }
  for (const PathPattern& pattern : patterns_) {
    const std::string end = NameEnd(pattern.name);
    const std::string start = pattern.folders.empty() ? "" : PartStart(pattern.folders[0]);
    narrowing.shapes.push_back({start, end});
    // The parts of a path are what lies between its backslashes: one that begins with them
    // has its first part after them.
    if (!start.empty()) narrowing.shapes.push_back({"\\", end});
  }
  return narrowing;
}

bool EntryFilter::Passes(std::string_view path, std::string_view modified,
                         std::optional<uint64_t> size) const {
  if ((!newer_.empty() || !older_.empty()) && modified.empty()) return false;
  if (!newer_.empty() && modified < newer_) return false;
  if (!older_.empty() && modified >= older_) return false;
  if ((min_size_ || max_size_) && !size) return false;
  if (min_size_ && *size < *min_size_) return false;
  if (max_size_ && *size > *max_size_) return false;
  // The name first, found without splitting the path: most entries fail there.
  const std::string_view name = LastPart(path);
  if (name.empty()) return false;
  if (!folders_.empty()) {
    const std::string upper = Cp437UpperText(path);
    const bool inside = std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) {
      return f.empty() ||
             (upper.size() > f.size() && upper.starts_with(f) && upper[f.size()] == '\\');
    });
    if (!inside) return false;
  }
  std::vector<std::string_view> parts;  // split only for a pattern of folders
  return std::any_of(patterns_.begin(), patterns_.end(), [&](const PathPattern& pattern) {
    if (!MatchesPart(pattern.name, name)) return false;
    if (pattern.folders.empty()) return true;
    if (parts.empty()) parts = PartsOf(path);
    if (pattern.folders.size() + 1 != parts.size()) return false;
    for (size_t i = 0; i < pattern.folders.size(); ++i) {
      if (!MatchesPart(pattern.folders[i], parts[i])) return false;
    }
    return true;
  });
}

}  // namespace dz
