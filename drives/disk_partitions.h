// The layout of a hard-disk image: the partitions of its master boot record (primary and,
// through extended partitions, logical ones) and the footer of a fixed virtual hard disk.
// The bytes are untrusted: every entry is checked against the disk before it is used, and
// the chain of logical partitions is bounded and checked for loops.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drives/fat_volume.h"

namespace dz {

struct DiskPartition {
  int number = 0;  // 1 to 4 for primary partitions, 5 on for logical ones, in chain order
  uint8_t type = 0;
  uint64_t start = 0;   // bytes from the start of the disk
  uint64_t length = 0;  // bytes

  // A partition type that FAT12, FAT16 or FAT32 volumes are made with, hidden or not.
  bool HoldsFat() const;
};

// The most logical partitions followed along an extended partition's chain.
inline constexpr int kMaxLogicalPartitions = 128;

// The partitions of the master boot record in sector 0 of `disk` (512-byte sectors), empty
// entries left out. Fails (72) when sector 0 has no boot signature or a partition table
// entry that is unused in any way DOS allowed; a partition that runs past the end of the
// disk, or a logical partition chain that loops, fails with the reason.
FatReadResult ReadPartitions(ByteReader& disk, std::vector<DiskPartition>& partitions);

// The partition numbered `number` (from 1) of `disk`. Fails (72) with the reason when there
// is no partition table, no such partition, one of another type, or one that runs past the
// end of the disk.
FatReadResult ChoosePartition(ByteReader& disk, int number, DiskPartition& chosen);

// The first partition of `disk` that HoldsFat; fails as ChoosePartition does.
FatReadResult ChooseFatPartition(ByteReader& disk, DiskPartition& chosen);

// When the last 512 bytes of `file` are the footer of a fixed virtual hard disk (cookie,
// disk type and checksum), sets `disk_bytes` to the bytes before it, which hold the disk,
// and returns true.
bool FixedVhdDisk(ByteReader& file, uint64_t& disk_bytes);

// Whether the first bytes of a file, `head`, are the copy of the footer that a dynamic or
// differencing virtual hard disk starts with: a disk that is not read.
bool ExpandingVhdDisk(std::span<const uint8_t> head);

}  // namespace dz
