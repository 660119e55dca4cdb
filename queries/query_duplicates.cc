/*
 * Gathers the files of the index into chains of copies, one chain per key, and writes out the
 * chains that span diskettes. Add appends each copy to one vector and links it to its predecessor
 * by index, so the vector can grow without breaking a chain. Diskette ids and categories are
 * stored once, and copies hold their numbers. WriteGroups follows the last Add, since a group may
 * qualify only with its final copy.
 */
#include "queries/query_duplicates.h"

#include <algorithm>
#include <cassert>

namespace dz {
namespace {

std::string_view TrimRight(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace

uint32_t DuplicateFinder::DiskNumber(std::string_view disk_id) {
  // The lines of one diskette come together: the last one is the likely one.
  if (!disks_.empty() && disks_.back() == disk_id) return static_cast<uint32_t>(disks_.size() - 1);
  const auto found = disk_numbers_.find(disk_id);
  if (found != disk_numbers_.end()) return found->second;
  const auto number = static_cast<uint32_t>(disks_.size());
  // The number was taken before this append, so it is the new id's position in disks_.
  disks_.emplace_back(disk_id);
  disk_numbers_.emplace(disks_.back(), number);
  return number;
}

uint32_t DuplicateFinder::CategoryNumber(Extended category) {
  const auto [at, added] =
      category_numbers_.try_emplace(category, static_cast<uint32_t>(categories_.size()));
  if (added) categories_.push_back(category);
  return at->second;
}

void DuplicateFinder::Add(const IndexEntry& entry) {
  if (entry.kind != EntryKind::kFile) return;
  // The entry's fields are never wider than their columns.
  assert(entry.name.size() <= kNameWidth && entry.extension.size() <= kExtensionWidth &&
         entry.size.size() <= kSizeWidth);
  Key key;
  key.fill(' ');
  std::copy(entry.name.begin(), entry.name.end(), key.begin());
  std::copy(entry.extension.begin(), entry.extension.end(), key.begin() + kNameWidth);
  // Size "512" fills the last three of the 21 bytes; blanks sort before digits, so shorter numbers
  // come first. By name these columns stay blank, and copies of different sizes share a key.
  if (!by_name_) std::copy(entry.size.begin(), entry.size.end(), key.end() - entry.size.size());
  Copy copy;
  copy.disk = DiskNumber(entry.disk_id);
  copy.category = CategoryNumber(entry.category);
  copy.size_length = static_cast<uint8_t>(entry.size.size());
  std::copy(entry.size.begin(), entry.size.end(), copy.size.begin());

  const auto index = static_cast<uint32_t>(copies_.size());
  copies_.push_back(copy);
  Group& group = groups_[key];
  if (group.first == kNoCopy) {
    group.first = index;
  } else {
    // Comparing with the first copy is enough: until one differs, all are on its diskette.
    // Diskettes A, A, B set the flag at the third copy.
    copies_[group.last].next = index;
    group.on_two_disks = group.on_two_disks || copies_[group.first].disk != copy.disk;
  }
  group.last = index;
}

long long DuplicateFinder::WriteGroups(ResultWriter& writer, const CategoryNames& names,
                                       long long& copies) const {
  // Pointers spare copying the groups; they stay valid because nothing is added to the map here.
  std::vector<const std::pair<const Key, Group>*> found;
  for (const auto& entry : groups_) {
    if (entry.second.on_two_disks) found.push_back(&entry);
  }
  std::sort(found.begin(), found.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  copies = 0;
  int number = 0;
  for (const auto* entry : found) {
    ResultRecord record;
    record.group = ++number;
    const std::string_view key(entry->first.data(), entry->first.size());
    record.name = TrimRight(key.substr(0, kNameWidth));
    record.extension = TrimRight(key.substr(kNameWidth, kExtensionWidth));
    for (uint32_t at = entry->second.first; at != kNoCopy; at = copies_[at].next) {
      const Copy& copy = copies_[at];
      record.disk_id = disks_[copy.disk];
      // Taken from the copy, not the key, which holds no size when grouping by name.
      record.size = std::string_view(copy.size.data(), copy.size_length);
      record.category = categories_[copy.category];
      record.category_name = names.NameOf(record.category);
      writer.Write(record);
      ++copies;
    }
  }
  return number;
}

}  // namespace dz
