#include <cstdint>
#include <source_location>
#include <string_view>
#include <utility>

#include "program/program.h"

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

// The files whose flows run steps, each with a code of its own. A code is never reused, so
// a location keeps its meaning from version to version.
constexpr std::pair<std::string_view, int> kFileCodes[] = {
    {"app/dispatcher.cc", 1},
    {"program/error_trap.cc", 2},
    {"app/main_menu.cc", 3},
    {"app/title_screen.cc", 4},
    {"catalog/category_file.cc", 20},
    {"catalog/sorted_index.cc", 21},
    {"indexing/indexing_run.cc", 30},
    {"indexing/category_picker.cc", 31},
    {"indexing/directory_capture.cc", 32},
    {"indexing/file_question.cc", 33},
    {"indexing/index_line.cc", 34},
    {"indexing/label.cc", 35},
    {"report/report_run.cc", 50},
    {"report/category_sections.cc", 51},
    {"report/table_of_contents.cc", 52},
    {"report/page_layout.cc", 53},
};

}  // namespace

int SourceFileCode(std::string_view path) {
  const std::string_view module = ModulePath(path);
  for (const auto& [name, code] : kFileCodes) {
    if (module == name) {
      return code;
    }
  }
  return 0;
}

int StepLocation(const std::source_location& where) {
  // A location reads as FFLLLL: file code and line.
  return SourceFileCode(where.file_name()) * 10000 + static_cast<int>(where.line() % 10000);
}

}  // namespace dz
