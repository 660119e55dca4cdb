// A disk for the fuzz targets that is large on the outside and small on the inside: the
// input names its size and the few sectors that are not zero, so that a fuzzer reaches the
// FATs, directories and partition tables of a volume of many megabytes with a few KB.
//   bytes 0-3: the disk's size in 512-byte sectors (little-endian, at most kMaxSectors)
//   then records of 4 + 512 bytes: a sector number (little-endian) and the sector's bytes
// A sector named twice keeps its last bytes; a record cut short is left out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "drives/fat_volume.h"

namespace dz::fuzz {

class SectorListBytes : public ByteReader {
 public:
  static constexpr uint64_t kSectorBytes = 512;
  static constexpr uint32_t kMaxSectors = 1u << 18;  // 128 MiB

  explicit SectorListBytes(std::span<const uint8_t> input) {
    if (input.size() < 4) return;
    sectors_ = std::min(Le32(input.data()), kMaxSectors);
    for (size_t at = 4; at + 4 + kSectorBytes <= input.size(); at += 4 + kSectorBytes) {
      uint32_t number = Le32(&input[at]);
      if (number < sectors_) {
        std::vector<uint8_t>& sector = written_[number];
        sector.assign(&input[at + 4], &input[at + 4] + kSectorBytes);
      }
    }
  }

  uint64_t Size() const override { return uint64_t{sectors_} * kSectorBytes; }

  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override {
    if (offset > Size() || out.size() > Size() - offset) {
      problem = "read past the end of the image";
      return 72;
    }
    std::memset(out.data(), 0, out.size());
    auto it = written_.lower_bound(static_cast<uint32_t>(offset / kSectorBytes));
    for (; it != written_.end() && uint64_t{it->first} * kSectorBytes < offset + out.size(); ++it) {
      uint64_t start = uint64_t{it->first} * kSectorBytes;
      uint64_t from = std::max(start, offset);
      uint64_t to = std::min(start + kSectorBytes, offset + out.size());
      std::memcpy(out.data() + (from - offset), it->second.data() + (from - start), to - from);
    }
    return 0;
  }

 private:
  uint32_t sectors_ = 0;
  std::map<uint32_t, std::vector<uint8_t>> written_;
};

}  // namespace dz::fuzz
