#include "drives/fat_volume.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/run_error.h"

namespace dz {

namespace {

constexpr uint64_t kBootSectorBytes = 512;
constexpr size_t kEntryBytes = 32;

// FAT12 holds at most 4084 clusters, FAT16 at most 65524; more clusters make a FAT32 volume.
constexpr uint32_t kMaxFat12Clusters = 4084;
constexpr uint32_t kMaxFat16Clusters = 65524;

// Directory entry attributes.
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kSubdirectory = 0x10;
constexpr uint8_t kLongNamePart = 0x0F;  // of the six attribute bits
constexpr uint8_t kAttributeBits = 0x3F;

// The first formats of DOS wrote no BIOS parameter block; DOS told them apart by the media
// byte that opens the first FAT (sector 1), and the image by its size.
struct EarlyFormat {
  uint8_t media;
  uint32_t image_bytes;
  FatLayout layout;
};
constexpr EarlyFormat kEarlyFormats[] = {
    {0xFE, 163840, {512, 1, 1, 2, 64, 1, 320, 0xFE}},   // 160 KB, single-sided, 8 sectors
    {0xFC, 184320, {512, 1, 1, 2, 64, 2, 360, 0xFC}},   // 180 KB, single-sided, 9 sectors
    {0xFF, 327680, {512, 2, 1, 2, 112, 1, 640, 0xFF}},  // 320 KB, double-sided, 8 sectors
    {0xFD, 368640, {512, 2, 1, 2, 112, 2, 720, 0xFD}},  // 360 KB, double-sided, 9 sectors
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

FatReadResult NotFat(std::string why) {
  return {kErrMediaFailure, "not a FAT12/FAT16 volume: " + why};
}

// The BIOS parameter block of the boot sector, field by field; empty when it is sound.
std::string ParseBpb(const uint8_t* boot, FatLayout& layout) {
  layout.bytes_per_sector = Le16(boot + 11);
  layout.sectors_per_cluster = boot[13];
  layout.reserved_sectors = Le16(boot + 14);
  layout.fat_count = boot[16];
  layout.root_entries = Le16(boot + 17);
  uint16_t total16 = Le16(boot + 19);
  layout.media = boot[21];
  layout.sectors_per_fat = Le16(boot + 22);
  layout.total_sectors = total16 != 0 ? total16 : Le32(boot + 32);

  uint32_t bps = layout.bytes_per_sector;
  if (bps < 512 || bps > 4096 || !std::has_single_bit(bps)) {
    return "bytes per sector " + std::to_string(bps);
  }
  if (!std::has_single_bit(layout.sectors_per_cluster)) {
    return "sectors per cluster " + std::to_string(layout.sectors_per_cluster);
  }
  if (layout.reserved_sectors == 0) {
    return "no reserved sector";
  }
  if (layout.fat_count == 0) {
    return "no FAT";
  }
  if (layout.root_entries == 0) {
    return "no root directory";
  }
  if (layout.sectors_per_fat == 0) {
    return "no sectors per FAT";
  }
  if (layout.total_sectors == 0) {
    return "no sectors";
  }
  if (layout.media != 0xF0 && layout.media < 0xF8) {
    return "media byte " + std::to_string(layout.media);
  }
  return {};
}

// Derives the cluster count and FAT type, and checks that the parts fit the volume and the
// volume fits the image.
FatReadResult CheckLayout(FatLayout& layout, uint64_t image_bytes) {
  uint64_t bps = layout.bytes_per_sector;
  uint64_t root_sectors = (layout.RootBytes() + bps - 1) / bps;
  uint64_t data_start = layout.RootOffset() / bps + root_sectors;
  if (data_start >= layout.total_sectors) {
    return NotFat("the FATs and root directory fill all " + std::to_string(layout.total_sectors) +
                  " sectors");
  }
  uint64_t clusters = (layout.total_sectors - data_start) / layout.sectors_per_cluster;
  if (clusters == 0) {
    return NotFat("no data cluster");
  }
  if (clusters > kMaxFat16Clusters) {
    return NotFat(std::to_string(clusters) + " clusters");
  }
  layout.cluster_count = static_cast<uint32_t>(clusters);
  layout.fat16 = clusters > kMaxFat12Clusters;
  if (layout.FatBytesUsed() > uint64_t{layout.sectors_per_fat} * bps) {
    return NotFat("a FAT of " + std::to_string(layout.sectors_per_fat) + " sectors for " +
                  std::to_string(clusters) + " clusters");
  }
  uint64_t volume_bytes = uint64_t{layout.total_sectors} * bps;
  if (volume_bytes > image_bytes) {
    return NotFat("truncated, " + std::to_string(image_bytes) + " of " +
                  std::to_string(volume_bytes) + " bytes");
  }
  return {};
}

// Reads `count` bytes at `offset`, which the layout checks have placed inside the image.
FatReadResult ReadBytes(ByteReader& bytes, uint64_t offset, uint64_t count,
                        std::vector<uint8_t>& out) {
  out.assign(count, 0);
  FatReadResult result;
  result.error = bytes.Read(offset, out, result.problem);
  return result;
}

uint32_t FatEntry(const std::vector<uint8_t>& fat, uint32_t cluster, bool fat16) {
  if (fat16) {
    return Le16(&fat[size_t{cluster} * 2]);
  }
  uint16_t pair = Le16(&fat[cluster + cluster / 2]);
  return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

std::string TrimBlanks(const uint8_t* field, size_t width) {
  std::string text(reinterpret_cast<const char*>(field), width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

DirectoryEntry EntryOf(const uint8_t* raw) {
  DirectoryEntry entry;
  entry.name = TrimBlanks(raw, 8);
  // A name that truly begins with byte 0xE5 is stored with 0x05, as 0xE5 marks a deleted entry.
  if (raw[0] == 0x05) {
    entry.name[0] = static_cast<char>(0xE5);
  }
  entry.extension = TrimBlanks(raw + 8, 3);
  entry.is_directory = (raw[11] & kSubdirectory) != 0;
  entry.size = entry.is_directory ? 0 : Le32(raw + 28);
  // DOS packs the time as hhhhhmmmmmmsssss (seconds halved) and the date as
  // yyyyyyymmmmddddd (years since 1980); the fields are passed on as stored.
  uint16_t time = Le16(raw + 22);
  uint16_t date = Le16(raw + 24);
  entry.hour = time >> 11;
  entry.minute = (time >> 5) & 0x3F;
  entry.year = 1980 + (date >> 9);
  entry.month = (date >> 5) & 0x0F;
  entry.day = date & 0x1F;
  return entry;
}

}  // namespace

int MemoryBytes::Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    problem = "read past the end of the image";
    return kErrMediaFailure;
  }
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return 0;
}

uint64_t FatLayout::FatBytesUsed() const {
  uint64_t last = uint64_t{cluster_count} + 1;
  return fat16 ? (last + 1) * 2 : last + last / 2 + 2;
}

FatReadResult ReadFatLayout(ByteReader& bytes, FatLayout& layout) {
  uint64_t image_bytes = bytes.Size();
  if (image_bytes < kBootSectorBytes) {
    return NotFat(std::to_string(image_bytes) + " bytes");
  }
  std::vector<uint8_t> boot;
  if (FatReadResult read = ReadBytes(bytes, 0, kBootSectorBytes, boot); read.error != 0) {
    return read;
  }
  std::string bpb_problem = ParseBpb(boot.data(), layout);
  FatReadResult from_bpb =
      bpb_problem.empty() ? CheckLayout(layout, image_bytes) : NotFat(bpb_problem);
  if (from_bpb.error == 0) {
    return from_bpb;
  }
  // The boot sector of an early diskette holds code where the block would stand.
  for (const EarlyFormat& early : kEarlyFormats) {
    if (image_bytes != early.image_bytes) {
      continue;
    }
    std::vector<uint8_t> fat_start;
    if (FatReadResult read = ReadBytes(bytes, 512, 3, fat_start); read.error != 0) {
      return read;
    }
    // The first FAT entry is the media byte followed by 1 bits.
    if (fat_start[0] != early.media || fat_start[1] != 0xFF || fat_start[2] != 0xFF) {
      break;
    }
    layout = early.layout;
    return CheckLayout(layout, image_bytes);
  }
  return from_bpb;
}

FatReadResult ReadFatRoot(ByteReader& bytes, DirectoryListing& listing) {
  listing = DirectoryListing{};
  FatLayout layout;
  if (FatReadResult found = ReadFatLayout(bytes, layout); found.error != 0) {
    return found;
  }

  std::vector<uint8_t> fat;
  if (FatReadResult read = ReadBytes(bytes, layout.FatOffset(), layout.FatBytesUsed(), fat);
      read.error != 0) {
    return read;
  }
  uint64_t free_clusters = 0;
  for (uint32_t cluster = 2; cluster <= layout.cluster_count + 1; ++cluster) {
    free_clusters += FatEntry(fat, cluster, layout.fat16) == 0;
  }

  std::vector<uint8_t> root;
  if (FatReadResult read = ReadBytes(bytes, layout.RootOffset(), layout.RootBytes(), root);
      read.error != 0) {
    return read;
  }
  DirectoryListing found;
  found.free_bytes = free_clusters * layout.ClusterBytes();
  for (size_t at = 0; at + kEntryBytes <= root.size(); at += kEntryBytes) {
    const uint8_t* raw = &root[at];
    uint8_t attributes = raw[11];
    if (raw[0] == 0x00) {
      break;
    }
    if (raw[0] == 0xE5 || (attributes & kAttributeBits) == kLongNamePart) {
      continue;
    }
    if (attributes & kVolumeLabel) {
      if (!found.volume_label) {
        found.volume_label = TrimBlanks(raw, 11);
      }
      continue;
    }
    if (attributes & (kHidden | kSystem)) {
      continue;
    }
    found.entries.push_back(EntryOf(raw));
  }
  listing = std::move(found);
  return {};
}

}  // namespace dz
