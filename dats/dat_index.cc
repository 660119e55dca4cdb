/*
 * Files each DAT entry once, in the constructor, under a checksum key and answers lookups from the
 * two maps; the span in a result points into those maps, so it must not outlive the index.
 */
#include "dats/dat_index.h"

namespace dz {

DatIndex::DatIndex(const std::vector<DatFile>& dats) {
  for (size_t d = 0; d < dats.size(); ++d) {
    for (size_t g = 0; g < dats[d].games.size(); ++g) {
      const DatGame& game = dats[d].games[g];
      for (size_t r = 0; r < game.roms.size(); ++r) {
        const DatRom& rom = game.roms[r];
        if (!rom.sha1.empty()) {
          // An entry with a SHA-1 goes only here, so a content whose SHA-1 differs cannot reach it
          // by CRC32.
          by_sha1_[rom.sha1].push_back({d, g, r});
        } else if (!rom.crc32.empty() && rom.size) {
          by_crc_size_[rom.crc32 + ":" + std::to_string(*rom.size)].push_back({d, g, r});
        }
      }
    }
  }
}

DatHits DatIndex::Find(std::string_view sha1, std::string_view crc32, uint64_t size) const {
  if (!sha1.empty()) {
    if (const auto known = by_sha1_.find(sha1); known != by_sha1_.end()) {
      return {known->second, true};
    }
  }
  if (by_crc_size_.empty() || crc32.empty()) return {};
  const std::string key = std::string(crc32) + ":" + std::to_string(size);
  if (const auto known = by_crc_size_.find(key); known != by_crc_size_.end()) {
    return {known->second, false};
  }
  return {};
}

}  // namespace dz
