// The entries of DAT files found by the checksums of what they describe: a content is an
// entry's by its SHA-1 where the entry gives one, else by its CRC32 and size together. The
// one rule by which `match` and the dat: rules of `index` know an image or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dats/logiqx_dat.h"

namespace dz {

// An entry: dats[dat].games[game].roms[rom].
struct DatEntryRef {
  size_t dat = 0, game = 0, rom = 0;
};

struct DatHits {
  std::span<const DatEntryRef> entries;  // in the order of the DATs and their entries
  bool by_sha1 = false;
};

class DatIndex {
 public:
  // Indexes the entries of `dats` by their positions, which stay true while `dats` is as it
  // was.
  explicit DatIndex(const std::vector<DatFile>& dats);

  // The entries that know a content of `size` bytes with the checksums `sha1` and `crc32`
  // (lower-case hexadecimal; either may be empty when unknown): those giving its SHA-1 when
  // there are any, else those giving no SHA-1 but its CRC32 and size.
  DatHits Find(std::string_view sha1, std::string_view crc32, uint64_t size) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Map = std::unordered_map<std::string, std::vector<DatEntryRef>, Hash, std::equal_to<>>;
  Map by_sha1_;
  Map by_crc_size_;  // "crc32:size"
};

}  // namespace dz
