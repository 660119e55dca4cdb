// libFuzzer target for the fixed virtual hard disk footer (`make fuzz`), and the partitions
// and volume behind it. Whatever the bytes, a footer is taken only whole and sound, and the
// disk before it is read without harm.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "drives/disk_partitions.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/sector_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dz::fuzz::SectorListBytes file(std::span<const uint8_t>(data, size));
  uint64_t disk_bytes = 0;
  if (!dz::FixedVhdDisk(file, disk_bytes)) return 0;
  dz::fuzz::Check(file.Size() >= 1024 && disk_bytes == file.Size() - 512,
                  "footer: the disk is all but the last sector");
  uint8_t cookie[8];
  std::string ignored;
  dz::fuzz::Check(
      file.Read(disk_bytes, cookie, ignored) == 0 && std::memcmp(cookie, "conectix", 8) == 0,
      "footer: opens with its cookie");
  dz::WindowBytes disk(file, 0, disk_bytes);
  dz::DiskPartition chosen;
  if (dz::ChooseFatPartition(disk, chosen).error == 0) {
    dz::WindowBytes volume(disk, chosen.start, chosen.length);
    dz::DirectoryListing listing;
    dz::FatReadResult root = dz::ReadFatRoot(volume, listing);
    dz::fuzz::Check(root.error == 0 || root.error == 72, "volume: error 0 or 72");
  }
  return 0;
}
