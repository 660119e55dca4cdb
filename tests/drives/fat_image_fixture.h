// Test helpers for diskette images: FAT volumes built byte by byte in memory (boot sector,
// FAT, root entries) where a test needs exact bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives/fat_volume.h"

namespace dz::testing {

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The BIOS parameter blocks of the standard diskettes.
// bytes/sector, sectors/cluster, reserved, FATs, root entries, sectors/FAT, sectors, media
inline constexpr FatLayout k160K{512, 1, 1, 2, 64, 1, 320, 0xFE};
inline constexpr FatLayout k360K{512, 2, 1, 2, 112, 2, 720, 0xFD};
inline constexpr FatLayout k1440K{512, 1, 1, 2, 224, 9, 2880, 0xF0};
// 16 MB, 4 sectors a cluster: FAT16.
inline constexpr FatLayout k16M{512, 4, 1, 2, 512, 32, 32768, 0xF8};

struct TestImage {
  // With `metadata_only`, the bytes end after the root directory, for a large volume that a
  // test writes as a sparse file.
  explicit TestImage(const FatLayout& volume, bool metadata_only = false)
      : layout(volume),
        bytes(metadata_only ? volume.RootOffset() + volume.RootBytes()
                            : uint64_t{volume.total_sectors} * volume.bytes_per_sector) {
    uint8_t* boot = bytes.data();
    boot[0] = 0xEB, boot[1] = 0x3C, boot[2] = 0x90;
    Put16(11, layout.bytes_per_sector);
    boot[13] = static_cast<uint8_t>(layout.sectors_per_cluster);
    Put16(14, layout.reserved_sectors);
    boot[16] = static_cast<uint8_t>(layout.fat_count);
    Put16(17, layout.root_entries);
    if (layout.total_sectors < 0x10000) {
      Put16(19, layout.total_sectors);
    } else {
      Put32(32, layout.total_sectors);
    }
    boot[21] = layout.media;
    Put16(22, layout.sectors_per_fat);
    bytes[510] = 0x55, bytes[511] = 0xAA;
    // The first FAT entry is the media byte followed by 1 bits, the second all 1 bits.
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
      uint64_t fat =
          layout.FatOffset() + uint64_t{copy} * layout.sectors_per_fat * layout.bytes_per_sector;
      bytes[fat] = layout.media;
      std::memset(&bytes[fat + 1], 0xFF, IsFat16() ? 3 : 2);
    }
  }

  // FAT16 by the cluster count, as DOS tells the two apart.
  bool IsFat16() const {
    uint64_t bps = layout.bytes_per_sector;
    uint64_t data = layout.RootOffset() / bps + (layout.RootBytes() + bps - 1) / bps;
    return (layout.total_sectors - data) / layout.sectors_per_cluster > 4084;
  }

  // Sets the entry of `cluster` in the first FAT.
  void SetFat(uint32_t cluster, uint16_t value) {
    uint64_t fat = layout.FatOffset();
    if (IsFat16()) {
      Put16(fat + cluster * 2, value);
      return;
    }
    uint64_t at = fat + cluster + cluster / 2;
    uint16_t pair = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    pair = cluster % 2 == 0 ? static_cast<uint16_t>((pair & 0xF000) | value)
                            : static_cast<uint16_t>((pair & 0x000F) | value << 4);
    Put16(at, pair);
  }

  // Writes root entry `index`: `name11` is the 8 + 3 blank-padded name as stored.
  void SetEntry(uint32_t index, std::string name11, uint8_t attributes, uint32_t size = 0,
                uint16_t time = 0, uint16_t date = 0) {
    uint64_t at = layout.RootOffset() + uint64_t{index} * 32;
    name11.resize(11, ' ');
    std::memset(&bytes[at], 0, 32);
    std::memcpy(&bytes[at], name11.data(), 11);
    bytes[at + 11] = attributes;
    Put16(at + 22, time);
    Put16(at + 24, date);
    Put32(at + 28, size);
  }

  void Put16(uint64_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  void Put32(uint64_t at, uint32_t value) {
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
  }

  FatLayout layout;
  std::vector<uint8_t> bytes;
};

// The free bytes of a freshly built image: every data cluster free.
inline uint64_t AllFree(const FatLayout& volume) {
  uint64_t bps = volume.bytes_per_sector;
  uint64_t data = volume.RootOffset() / bps + (volume.RootBytes() + bps - 1) / bps;
  return (volume.total_sectors - data) / volume.sectors_per_cluster * volume.ClusterBytes();
}

}  // namespace dz::testing
