// The root directory of a FAT12 or FAT16 diskette image, listed as DOS listed it. The bytes
// are untrusted: every count and offset is checked against the image before it is used, and
// no loop runs longer than the volume's counts allow.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/drive_a.h"

namespace dz {

// The bytes of an image file or a device, read at absolute offsets.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual uint64_t Size() const = 0;
  // Fills `out` from `offset`; the caller keeps offset + out.size() <= Size(). Returns 0, or
  // 71 when the medium has gone, or 72 when the bytes cannot be read; `problem` then says why.
  virtual int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) = 0;
};

// Bytes already in memory (tests, the fuzz target).
class MemoryBytes : public ByteReader {
 public:
  explicit MemoryBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Where the parts of a FAT volume lie, from its BIOS parameter block or, for the early
// single- and double-sided 5.25" formats that have none, from the media byte.
struct FatLayout {
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t root_entries = 0;
  uint32_t sectors_per_fat = 0;
  uint32_t total_sectors = 0;
  uint8_t media = 0;
  // Derived by ReadFatLayout.
  uint32_t cluster_count = 0;  // data clusters, numbered 2 .. cluster_count + 1
  bool fat16 = false;

  uint64_t FatOffset() const { return uint64_t{reserved_sectors} * bytes_per_sector; }
  uint64_t RootOffset() const {
    return FatOffset() + uint64_t{fat_count} * sectors_per_fat * bytes_per_sector;
  }
  uint64_t RootBytes() const { return uint64_t{root_entries} * 32; }
  uint64_t ClusterBytes() const { return uint64_t{sectors_per_cluster} * bytes_per_sector; }
  // The bytes of the first FAT that hold the entries of clusters 0 .. cluster_count + 1.
  uint64_t FatBytesUsed() const;
};

// Outcome of reading a volume: error 0, 71 (no medium) or 72 (not a readable FAT12/FAT16
// volume, or the bytes could not be read), with the reason in `problem`.
struct FatReadResult {
  int error = 0;
  std::string problem;
};

// Finds and checks the layout of the volume.
FatReadResult ReadFatLayout(ByteReader& bytes, FatLayout& layout);

// Lists the root directory: the volume label; files and subdirectories in directory order,
// leaving out deleted, long-name, hidden, system and volume-label entries; up to the first
// entry that begins with a 0 byte. Free bytes are the free clusters of the first FAT times
// the cluster size. On an error the listing is left empty.
FatReadResult ReadFatRoot(ByteReader& bytes, DirectoryListing& listing);

}  // namespace dz
