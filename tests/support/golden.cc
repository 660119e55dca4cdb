#include "tests/support/golden.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(DIZORUZ_SOURCE_DIR) / "tests" / name;
}

}  // namespace

bool RegeneratingGoldenFiles() {
  const char* value = std::getenv("DIZORUZ_REGENERATE");
  return value != nullptr && std::string(value) == "1";
}

std::string StoredGoldenFile(const std::string& name) {
  const std::filesystem::path path = PathOf(name);
  if (!std::filesystem::is_regular_file(path)) {
    ADD_FAILURE() << "no golden file " << path.string()
                  << "; make it with DIZORUZ_REGENERATE=1 make test";
    return "";
  }
  return ReadWholeFile(path.string());
}

std::string GoldenFile(const std::string& name, std::string_view actual) {
  if (RegeneratingGoldenFiles()) {
    // Tests run in parallel and one may read a file another rewrites: the new bytes go to a
    // file of their own first and replace the old ones whole.
    const std::filesystem::path path = PathOf(name);
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path fresh = path.string() + ".new" + std::to_string(getpid());
    WriteWholeFile(fresh.string(), actual);
    std::filesystem::rename(fresh, path);
  }
  return StoredGoldenFile(name);
}

}  // namespace dz::testing
