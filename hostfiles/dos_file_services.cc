/*
 * Holds what file services share whatever lies beneath them: splitting a DOS name into parts, and
 * a byte search built on ReadAt alone.
 */
#include "hostfiles/dos_file_services.h"

#include <cstring>
#include <vector>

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
    // The loop runs once more when the name ends in a separator; that last empty part adds
    // nothing, so "SUB\" becomes "SUB/".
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

DosError DosFileServices::FindFirstByte(const DosHandle& handle, char byte, bool& found,
                                        uint64_t& at) {
  std::vector<char> block(256u << 10);
  found = false;
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (DosError error = ReadAt(handle, offset, block.data(), block.size(), got)) return error;
    if (const void* hit = std::memchr(block.data(), byte, got)) {
      found = true;
      at = offset + static_cast<uint64_t>(static_cast<const char*>(hit) - block.data());
      return {};
    }
    // ReadAt gives less than a full block only at the end of the file. A length that is an exact
    // multiple of the block takes one more read, which gets 0.
    if (got < block.size()) return {};
    offset += got;
  }
}

}  // namespace dz
