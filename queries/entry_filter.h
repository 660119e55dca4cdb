// What `find` asks of an entry beyond its category and diskette: a name at any depth or a
// whole path ('UTILS\*.EXE'), a folder it lies in (--path), its date (--newer, --older) and
// its size (--min-size, --max-size). Texts in code page 437; matched without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_pattern.h"
#include "db/catalog_reads.h"

namespace dz {

class EntryFilter {
 public:
  // From the arguments as typed (UTF-8). A PATTERN with a backslash is a path: each of its
  // folders a pattern for one folder, from the root; one without matches the name at any
  // depth. DATEs are YYYY-MM-DD; SIZEs bytes, or with K or M (of 1024). False with a message
  // for the user when one of them cannot be used.
  bool Build(const std::vector<std::string>& patterns, const std::vector<std::string>& folders,
             const std::string& newer, const std::string& older, const std::string& min_size,
             const std::string& max_size, std::string& error);

  // Whether a path pattern, a folder, a date or a size was asked for: what DISK1.IDX alone
  // cannot answer the way it always did.
  bool AsksMore() const { return asks_more_; }

  // An entry by its full path ("UTILS\PKZIP.EXE"), its date ("1994-03-12 15:30:42", empty
  // when unknown) and its size (none for a directory).
  bool Passes(std::string_view path, std::string_view modified, std::optional<uint64_t> size) const;

  // What every path that passes must be like: how it begins and ends, as far as the
  // patterns and folders fix it in printable ASCII. A path ruled out by it never passes.
  PathNarrowing Narrowing() const;

 private:
  struct PathPattern {
    std::vector<FilePattern> folders;  // none: the name at any depth
    FilePattern name;
  };
  std::vector<PathPattern> patterns_;
  std::vector<std::string> folders_;  // by Cp437UpperText, without a backslash at the end
  std::string newer_, older_;         // "YYYY-MM-DD"; empty: not asked
  std::optional<uint64_t> min_size_, max_size_;
  bool asks_more_ = false;
};

}  // namespace dz
