// A FAT12, FAT16 or FAT32 volume read through a ByteReader: its layout, any directory's
// entries, any file's contents by its cluster chain, its free space, and the root directory
// listed as DOS listed it. The bytes are untrusted: every count and offset is checked
// against the image before it is used, every cluster chain is bounded and checked for
// cycles, and no loop runs longer than the volume's counts allow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/drive_a.h"

namespace dz {

// The bytes of an image file, a device, a decoded sector image or an archive member, read at
// absolute offsets.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual uint64_t Size() const = 0;
  // Fills `out` from `offset`; the caller keeps offset + out.size() <= Size(). Returns 0, or
  // 71 when the medium has gone, or 72 when the bytes cannot be read; `problem` then says why.
  virtual int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) = 0;
};

// Bytes already in memory (tests, the fuzz targets, archive members).
class MemoryBytes : public ByteReader {
 public:
  explicit MemoryBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override;

 private:
  std::span<const uint8_t> bytes_;
};

// A window of another reader: `length` bytes from `start` (a partition, a disk without its
// trailing footer). The window must lie inside the base reader, which outlives it.
class WindowBytes : public ByteReader {
 public:
  WindowBytes(ByteReader& base, uint64_t start, uint64_t length)
      : base_(base), start_(start), length_(length) {}
  uint64_t Size() const override { return length_; }
  int Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) override {
    return base_.Read(start_ + offset, out, problem);
  }

 private:
  ByteReader& base_;
  uint64_t start_;
  uint64_t length_;
};

// Where the parts of a FAT volume lie, from its BIOS parameter block or, for the early
// single- and double-sided 5.25" formats that have none, from the media byte.
struct FatLayout {
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t root_entries = 0;  // 0 on FAT32, whose root directory is a cluster chain
  uint32_t sectors_per_fat = 0;
  uint32_t total_sectors = 0;
  uint8_t media = 0;
  // FAT32 only.
  uint32_t root_cluster = 0;
  uint32_t fsinfo_sector = 0;  // 0 when there is none
  uint32_t active_fat = 0;     // the FAT in use when mirroring is off, else 0
  // Derived by ReadFatLayout.
  uint32_t cluster_count = 0;  // data clusters, numbered 2 .. cluster_count + 1
  bool fat16 = false;
  bool fat32 = false;

  int FatBits() const { return fat32 ? 32 : fat16 ? 16 : 12; }
  uint64_t FatOffset() const { return uint64_t{reserved_sectors} * bytes_per_sector; }
  // The FAT that is read: the first, or on FAT32 the active one.
  uint64_t ActiveFatOffset() const {
    return FatOffset() + uint64_t{active_fat} * sectors_per_fat * bytes_per_sector;
  }
  // The fixed root directory of FAT12 and FAT16.
  uint64_t RootOffset() const {
    return FatOffset() + uint64_t{fat_count} * sectors_per_fat * bytes_per_sector;
  }
  uint64_t RootBytes() const { return uint64_t{root_entries} * 32; }
  uint64_t ClusterBytes() const { return uint64_t{sectors_per_cluster} * bytes_per_sector; }
  // Where cluster 2 begins: after the root directory, rounded up to a whole sector.
  uint64_t DataOffset() const {
    return RootOffset() +
           (RootBytes() + bytes_per_sector - 1) / bytes_per_sector * bytes_per_sector;
  }
  uint64_t ClusterOffset(uint32_t cluster) const {
    return DataOffset() + uint64_t{cluster - 2} * ClusterBytes();
  }
  // The bytes of a FAT that hold the entries of clusters 0 .. cluster_count + 1.
  uint64_t FatBytesUsed() const;
};

// Outcome of reading a volume: error 0, 71 (no medium) or 72 (not a readable FAT volume, a
// damaged structure, or bytes that could not be read), with the reason in `problem`.
struct FatReadResult {
  int error = 0;
  std::string problem;
};

// One entry of a directory as stored: neither deleted nor part of a long name.
struct FatDirEntry {
  std::array<uint8_t, 32> raw{};  // the 32 bytes as stored
  std::string name;               // blanks trimmed; a leading 0x05 given back as 0xE5
  std::string extension;          // blanks trimmed
  uint8_t attributes = 0;
  uint32_t first_cluster = 0;  // the high word counts on FAT32 only; 0 for an empty file
  uint32_t size = 0;
  uint16_t time = 0;  // hhhhhmmmmmmsssss, seconds halved
  uint16_t date = 0;  // yyyyyyymmmmddddd, years since 1980

  static constexpr uint8_t kReadOnly = 0x01;
  static constexpr uint8_t kHidden = 0x02;
  static constexpr uint8_t kSystem = 0x04;
  static constexpr uint8_t kVolumeLabel = 0x08;
  static constexpr uint8_t kSubdirectory = 0x10;
  static constexpr uint8_t kArchive = 0x20;

  bool IsVolumeLabel() const { return (attributes & kVolumeLabel) != 0; }
  bool IsDirectory() const { return !IsVolumeLabel() && (attributes & kSubdirectory) != 0; }
  // "." or "..", the links every subdirectory holds.
  bool IsDotEntry() const { return raw[0] == '.'; }
  // The label as stored: the 11 bytes, trailing blanks trimmed.
  std::string LabelText() const;
  // The entry as a listing shows it: a directory's size as 0.
  DirectoryEntry Listed() const;
};

// A checked FAT volume over a reader that outlives it. Directories and files are read on
// demand; the FAT is read in blocks as chains need it and kept.
class FatVolume {
 public:
  // Stands for the root directory wherever a directory's first cluster is asked for; the
  // ".." entry of a directory in the root holds it too.
  static constexpr uint32_t kRoot = 0;
  // The most entries a directory is read for: 2 MiB of entries, as FAT allows.
  static constexpr uint32_t kMaxDirectoryEntries = 65536;

  // Finds and checks the layout; `volume` is set on success.
  static FatReadResult Open(ByteReader& bytes, std::optional<FatVolume>& volume);

  const FatLayout& Layout() const { return layout_; }

  // The entries of the directory whose first cluster is `first_cluster` (kRoot for the
  // root), in stored order, up to the first entry that begins with a 0 byte, leaving out
  // deleted and long-name entries. Labels, hidden and system entries, "." and ".." are
  // kept. Fails on a chain that leaves the volume, meets a free or bad cluster, or loops.
  FatReadResult ReadDirectory(uint32_t first_cluster, std::vector<FatDirEntry>& entries);

  // The `size` bytes of a file whose chain starts at `first_cluster` (0 for an empty file).
  // Fails when the chain is damaged or ends before `size` bytes; `contents` then holds the
  // bytes read up to there. Clusters past `size` are not read.
  FatReadResult ReadFile(uint32_t first_cluster, uint32_t size, std::vector<uint8_t>& contents);
  FatReadResult ReadFile(const FatDirEntry& entry, std::vector<uint8_t>& contents) {
    return ReadFile(entry.first_cluster, entry.size, contents);
  }

  // The clusters of the chain from `first`, at most `limit` of them. Fails when a cluster is
  // out of range, free, bad or reserved, or when the chain comes back on itself.
  FatReadResult ClusterChain(uint32_t first, uint64_t limit, std::vector<uint32_t>& clusters);

  // The entry of `cluster` (2 .. cluster_count + 1) in the FAT in use.
  FatReadResult NextCluster(uint32_t cluster, uint32_t& next);

  // Free bytes: on FAT32 from the FS information sector when it is valid, otherwise the free
  // clusters of the FAT in use times the cluster size.
  FatReadResult FreeBytes(uint64_t& free_bytes);

 private:
  FatVolume(ByteReader& bytes, const FatLayout& layout) : bytes_(&bytes), layout_(layout) {}
  // The block of the FAT in use that holds byte `at` of it.
  FatReadResult FatBlock(uint64_t at, const std::vector<uint8_t>*& block, uint64_t& block_start);
  bool EndOfChain(uint32_t entry) const;

  ByteReader* bytes_;
  FatLayout layout_;
  std::unordered_map<uint64_t, std::vector<uint8_t>> fat_blocks_;
};

// Finds and checks the layout of the volume.
FatReadResult ReadFatLayout(ByteReader& bytes, FatLayout& layout);

// Lists the root directory: the volume label; files and subdirectories in directory order,
// leaving out deleted, long-name, hidden, system and volume-label entries; up to the first
// entry that begins with a 0 byte. Free bytes as FatVolume::FreeBytes gives them. On an
// error the listing is left empty.
FatReadResult ReadFatRoot(ByteReader& bytes, DirectoryListing& listing);

}  // namespace dz
