// A fresh temporary directory per test, removed with everything in it afterwards, and small
// helpers to put bytes into files and take them out again.
#pragma once

#include "tests/support/error_of.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/run_error.h"

namespace dz {

// Owns one directory from construction to destruction. Names passed to its methods are relative to
// that directory.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique name over the X characters, so it needs a buffer it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "dizoruz-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have taken away its own rights to the directory, and removal would then fail. The
    // error code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string; Exists tells it from an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link exists too.
    return lstat(PathOf(name).c_str(), &st) == 0;
  }

 private:
  std::string path_;
};

}  // namespace dz
