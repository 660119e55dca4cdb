// libFuzzer target for the FAT volume reader on volumes too large for the input, FAT32 most of
// all (`make fuzz`): the root listing, then every directory of the root and the start of
// every file read by its cluster chain. Whatever the bytes, every read ends, stays inside the
// disk, and gives no more than the volume can hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drives/fat_volume.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/sector_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dz::fuzz::SectorListBytes disk(std::span<const uint8_t>(data, size));
  dz::DirectoryListing listing;
  dz::FatReadResult root = dz::ReadFatRoot(disk, listing);
  dz::fuzz::Check(root.error == 0 || root.error == 72, "root: error 0 or 72");
  if (root.error == 0) {
    dz::fuzz::Check(listing.entries.size() <= dz::FatVolume::kMaxDirectoryEntries,
                    "root: at most the entries a directory holds");
    dz::fuzz::Check(listing.free_bytes <= disk.Size(), "root: free bytes within the disk");
  }
  std::optional<dz::FatVolume> volume;
  if (dz::FatVolume::Open(disk, volume).error != 0) return 0;
  std::vector<dz::FatDirEntry> entries;
  if (volume->ReadDirectory(dz::FatVolume::kRoot, entries).error != 0) return 0;
  for (size_t i = 0; i < entries.size() && i < 16; ++i) {
    const dz::FatDirEntry& entry = entries[i];
    if (entry.IsDirectory()) {
      std::vector<dz::FatDirEntry> inner;
      dz::FatReadResult read = volume->ReadDirectory(entry.first_cluster, inner);
      dz::fuzz::Check(read.error == 0 || read.error == 72, "directory: error 0 or 72");
      dz::fuzz::Check(inner.size() <= dz::FatVolume::kMaxDirectoryEntries,
                      "directory: at most the entries a directory holds");
    } else if (!entry.IsVolumeLabel()) {
      // The first 64 KB of the file are enough to walk its chain's checks.
      uint32_t wanted = std::min<uint32_t>(entry.size, 64 * 1024);
      std::vector<uint8_t> contents;
      dz::FatReadResult read = volume->ReadFile(entry.first_cluster, wanted, contents);
      dz::fuzz::Check(read.error == 0 || read.error == 72, "file: error 0 or 72");
      dz::fuzz::Check(contents.size() <= wanted, "file: no more than its size");
      dz::fuzz::Check(read.error != 0 || contents.size() == wanted, "file: all of it when sound");
    }
  }
  return 0;
}
