#include "hostfiles/dos_file_services.h"

namespace dz {

std::string HostNameOf(
    std::string_view name,
    const std::function<std::string(const std::string& made, std::string_view part)>& match) {
  std::string result;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (end < name.size() || !part.empty()) {
      if (part.empty() || part == "." || part == "..") {
        result += part;
      } else {
        result += match(result, part);
      }
      if (end < name.size()) result += '/';
    }
    start = end + 1;
  }
  return result;
}

}  // namespace dz
