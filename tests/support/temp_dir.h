// A fresh temporary folder per test, removed with everything in it afterwards, and small
// helpers to put bytes into files and take them out again.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace dz {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts `bytes` into the file at `path`, in place of what it held or after it.
inline void WriteWholeFile(const std::string& path, std::string_view bytes, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dizoruz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror(("mkdtemp(" + pattern + ")").c_str());
      std::abort();
    }
    path_ = pattern;
  }
  // A test may have taken the folder's permissions away; they are given back first.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, std::string_view bytes) const {
    WriteWholeFile(PathOf(name), bytes);
  }
  void Append(const std::string& name, std::string_view bytes) const {
    WriteWholeFile(PathOf(name), bytes, true);
  }
  std::string Read(const std::string& name) const { return ReadWholeFile(PathOf(name)); }
  // Whether the name is taken, by anything (a dangling link counts).
  bool Exists(const std::string& name) const {
    struct stat st {};
    return lstat(PathOf(name).c_str(), &st) == 0;
  }

 private:
  std::string path_;
};

}  // namespace dz
