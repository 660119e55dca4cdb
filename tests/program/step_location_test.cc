#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "program/program.h"

namespace dz {
namespace {

bool RunsSteps(const std::filesystem::path& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("Step(") != std::string::npos;
}

// Every source file that runs steps must have a file code of its own, or two steps of the
// program could show the same location after "pgm-ctr:".
TEST(StepLocation, SourceFilesHaveDistinctCodes) {
  std::map<int, std::string> seen;
  for (const char* folder : {"app", "program", "catalog", "indexing", "report"}) {
    const auto dir = std::filesystem::path(DIZORUZ_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".cc" || !RunsSteps(entry.path())) {
        continue;
      }
      const std::string path = entry.path().string();
      const int code = SourceFileCode(path);
      EXPECT_NE(code, 0) << path << " runs steps but has no file code";
      const auto [it, inserted] = seen.emplace(code, path);
      EXPECT_TRUE(inserted) << path << " shares file code " << code << " with " << it->second;
    }
  }
}

TEST(StepLocation, NamesFileAndLine) {
  const auto here = std::source_location::current();
  const int location = StepLocation(here);
  EXPECT_EQ(location % 10000, static_cast<int>(here.line()));
  EXPECT_EQ(location / 10000, SourceFileCode(here.file_name()));
  EXPECT_EQ(SourceFileCode("/a/b/app/main_menu.cc"), SourceFileCode("/x/app/main_menu.cc"));
}

}  // namespace
}  // namespace dz
