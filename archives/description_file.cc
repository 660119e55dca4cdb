/*
 * Cuts the bytes into lines and each line into a name and a text, and keeps, in the order of the
 * file, just the lines that yield both.
 */
#include "archives/description_file.h"

#include <algorithm>

namespace dz {

std::vector<std::pair<std::string, std::string>> ReadDescriptionFile(std::string_view bytes) {
  std::vector<std::pair<std::string, std::string>> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    // A CR LF ends two lines, the second one empty; having no blank in it, that one is dropped
    // below.
    size_t end = bytes.find_first_of("\r\n\x1A", start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    std::string name;
    size_t at = 0;
    if (!line.empty() && line[0] == '"') {
      const size_t close = line.find('"', 1);
      if (close == std::string_view::npos) continue;
      name = line.substr(1, close - 1);
      at = close + 1;
    } else {
      // A line that opens with a blank gets an empty name here and is dropped before the append.
      at = line.find_first_of(" \t");
      if (at == std::string_view::npos) continue;
      name = line.substr(0, at);
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::string_view text = line.substr(std::min(at, line.size()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (name.empty() || text.empty()) continue;
    lines.emplace_back(std::move(name), std::string(text));
  }
  return lines;
}

}  // namespace dz
