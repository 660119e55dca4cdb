#include <cstdint>
#include <source_location>
#include <string_view>

#include "app/program.h"

namespace dz {
namespace {

// The last two components of a source path ("indexing/capture.cc"): the same on every
// machine whatever folder the tree was checked out in.
std::string_view ModulePath(std::string_view path) {
  const size_t last = path.rfind('/');
  if (last == std::string_view::npos || last == 0) {
    return path;
  }
  const size_t before = path.rfind('/', last - 1);
  return before == std::string_view::npos ? path : path.substr(before + 1);
}

}  // namespace

int StepLocation(const std::source_location& where) {
  // FNV-1a of the module path folded to 1..99, so a location reads as FFLLLL: file code and
  // line. Distinct codes for the flow files are checked by a test.
  uint32_t hash = 2166136261u;
  for (const char c : ModulePath(where.file_name())) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  const int file_code = static_cast<int>(hash % 99) + 1;
  return file_code * 10000 + static_cast<int>(where.line() % 10000);
}

}  // namespace dz
