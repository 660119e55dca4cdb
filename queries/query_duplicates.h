// The files of the catalogue that are on more than one diskette, gathered in one pass over
// the index: a map from each file's key to its copies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/index_reader.h"
#include "queries/query_output.h"

namespace dz {

class DuplicateFinder {
 public:
  // `by_name`: name and extension make the key; otherwise the size belongs to it too.
  explicit DuplicateFinder(bool by_name) : by_name_(by_name) {}

  // Files only: a subdirectory or a header line of the listing is never a copy.
  void Add(const IndexEntry& entry);
  // Writes the groups whose copies are on two diskettes or more, in the order of name,
  // extension and size, each copy in the order of the index. Gives the number of groups
  // and sets `copies` to the number of their copies.
  long long WriteGroups(ResultWriter& writer, const CategoryNames& names, long long& copies) const;

 private:
  static constexpr size_t kNameWidth = 8;
  static constexpr size_t kExtensionWidth = 3;
  static constexpr size_t kSizeWidth = 10;
  // Name and extension padded, the size right-justified: byte order is the wanted order.
  using Key = std::array<char, kNameWidth + kExtensionWidth + kSizeWidth>;
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
    }
  };
  static constexpr uint32_t kNoCopy = UINT32_MAX;
  struct Copy {
    uint32_t disk = 0;      // into disks_
    uint32_t category = 0;  // into categories_
    uint32_t next = kNoCopy;
    uint8_t size_length = 0;
    std::array<char, kSizeWidth> size{};
  };
  struct Group {
    uint32_t first = kNoCopy;
    uint32_t last = kNoCopy;
    bool on_two_disks = false;
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  uint32_t DiskNumber(std::string_view disk_id);
  uint32_t CategoryNumber(Extended category);

  bool by_name_;
  std::unordered_map<Key, Group, KeyHash> groups_;
  std::vector<Copy> copies_;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> disk_numbers_;
  std::vector<std::string> disks_;
  std::map<Extended, uint32_t> category_numbers_;
  std::vector<Extended> categories_;
};

}  // namespace dz
