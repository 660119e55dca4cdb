// libFuzzer target for the partition table reader (`make fuzz`): primary entries, chains of
// logical partitions that may loop or leave the disk, and the choice of a partition. Whatever
// the bytes, the reader ends, finds no more partitions than it follows, and a chosen
// partition lies inside the disk and is read as a volume without harm.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drives/disk_partitions.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/sector_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dz::fuzz::SectorListBytes disk(std::span<const uint8_t>(data, size));
  std::vector<dz::DiskPartition> partitions;
  dz::FatReadResult read = dz::ReadPartitions(disk, partitions);
  dz::fuzz::Check(read.error == 0 || read.error == 72, "table: error 0 or 72");
  dz::fuzz::Check(partitions.size() <= 4 + dz::kMaxLogicalPartitions, "table: bounded");
  for (int number : {0, 1, 2, 5, 6}) {
    dz::DiskPartition chosen;
    // 0 stands for the first FAT partition here.
    dz::FatReadResult choice = number == 0 ? dz::ChooseFatPartition(disk, chosen)
                                           : dz::ChoosePartition(disk, number, chosen);
    if (choice.error != 0) continue;
    dz::fuzz::Check(chosen.start <= disk.Size() && chosen.length <= disk.Size() - chosen.start,
                    "chosen: inside the disk");
    dz::fuzz::Check(chosen.HoldsFat(), "chosen: a FAT partition");
    dz::WindowBytes volume(disk, chosen.start, chosen.length);
    dz::DirectoryListing listing;
    dz::FatReadResult root = dz::ReadFatRoot(volume, listing);
    dz::fuzz::Check(root.error == 0 || root.error == 72, "volume: error 0 or 72");
  }
  return 0;
}
