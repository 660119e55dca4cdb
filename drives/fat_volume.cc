#include "drives/fat_volume.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "base/run_error.h"

namespace dz {

namespace {

constexpr uint64_t kBootSectorBytes = 512;
constexpr size_t kEntryBytes = 32;

// FAT12 holds at most 4084 clusters, FAT16 at most 65524; more clusters make a FAT32 volume,
// whose 28-bit entries number up to 0x0FFFFFF5.
constexpr uint32_t kMaxFat12Clusters = 4084;
constexpr uint32_t kMaxFat16Clusters = 65524;
constexpr uint32_t kMaxFat32Clusters = 0x0FFFFFF4;

// The FAT of a FAT32 volume is read in blocks of this many bytes, as chains reach them.
constexpr uint64_t kFatBlockBytes = 64 * 1024;

constexpr uint8_t kLongNamePart = 0x0F;  // of the six attribute bits
constexpr uint8_t kAttributeBits = 0x3F;

// The FS information sector of FAT32: its signatures and the free cluster count.
constexpr uint32_t kFsInfoLeadSignature = 0x41615252;
constexpr uint32_t kFsInfoStructSignature = 0x61417272;
constexpr uint32_t kFsInfoUnknown = 0xFFFFFFFF;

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

FatReadResult NotFat(std::string why) { return {kErrMediaFailure, "not a FAT volume: " + why}; }
FatReadResult Damaged(std::string why) { return {kErrMediaFailure, why}; }

// The fields FAT32 adds to the parameter block; empty when they are sound.
std::string ParseFat32Fields(const uint8_t* boot, FatLayout& layout) {
  layout.fat32 = true;
  layout.sectors_per_fat = Le32(boot + 36);
  uint16_t flags = Le16(boot + 40);
  // With bit 7 set the FATs are not mirrored and the low bits name the one in use.
  layout.active_fat = (flags & 0x80) != 0 ? flags & 0x0F : 0;
  layout.root_cluster = Le32(boot + 44);
  uint16_t fsinfo = Le16(boot + 48);
  layout.fsinfo_sector = fsinfo == 0xFFFF ? 0 : fsinfo;
  if (Le16(boot + 42) != 0) {
    return "FAT32 version " + std::to_string(Le16(boot + 42));
  }
  if (layout.sectors_per_fat == 0) {
    return "no sectors per FAT";
  }
  if (layout.active_fat >= layout.fat_count) {
    return "active FAT " + std::to_string(layout.active_fat) + " of " +
           std::to_string(layout.fat_count);
  }
  return {};
}

// The BIOS parameter block of the boot sector, field by field; empty when it is sound.
std::string ParseBpb(const uint8_t* boot, FatLayout& layout) {
  layout = FatLayout{};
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
  // A block with neither root entries nor a 16-bit FAT size is a FAT32 one.
  if (layout.root_entries == 0 && layout.sectors_per_fat == 0) {
    if (std::string problem = ParseFat32Fields(boot, layout); !problem.empty()) {
      return problem;
    }
  } else if (layout.root_entries == 0) {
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
  uint64_t data_start = layout.DataOffset() / bps;
  if (data_start >= layout.total_sectors) {
    return NotFat("the FATs and root directory fill all " + std::to_string(layout.total_sectors) +
                  " sectors");
  }
  uint64_t clusters = (layout.total_sectors - data_start) / layout.sectors_per_cluster;
  if (clusters == 0) {
    return NotFat("no data cluster");
  }
  if (clusters > (layout.fat32 ? kMaxFat32Clusters : kMaxFat16Clusters)) {
    return NotFat(std::to_string(clusters) + " clusters");
  }
  layout.cluster_count = static_cast<uint32_t>(clusters);
  layout.fat16 = !layout.fat32 && clusters > kMaxFat12Clusters;
  if (layout.FatBytesUsed() > uint64_t{layout.sectors_per_fat} * bps) {
    return NotFat("a FAT of " + std::to_string(layout.sectors_per_fat) + " sectors for " +
                  std::to_string(clusters) + " clusters");
  }
  if (layout.fat32 && (layout.root_cluster < 2 || layout.root_cluster > clusters + 1)) {
    return NotFat("root directory at cluster " + std::to_string(layout.root_cluster));
  }
  if (layout.fsinfo_sector >= layout.reserved_sectors) {
    layout.fsinfo_sector = 0;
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

// The entry of `cluster` in a FAT block starting at byte `block_start` of the FAT.
uint32_t EntryIn(const std::vector<uint8_t>& block, uint64_t block_start, uint32_t cluster,
                 int bits) {
  switch (bits) {
    case 32:
      return Le32(&block[uint64_t{cluster} * 4 - block_start]) & 0x0FFFFFFF;
    case 16:
      return Le16(&block[uint64_t{cluster} * 2 - block_start]);
    default: {
      uint16_t pair = Le16(&block[uint64_t{cluster} + cluster / 2 - block_start]);
      return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
    }
  }
}

uint64_t EntryByte(uint32_t cluster, int bits) {
  return bits == 32   ? uint64_t{cluster} * 4
         : bits == 16 ? uint64_t{cluster} * 2
                      : uint64_t{cluster} + cluster / 2;
}

std::string TrimBlanks(const uint8_t* field, size_t width) {
  std::string text(reinterpret_cast<const char*>(field), width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

FatDirEntry EntryOf(const uint8_t* raw, bool fat32) {
  FatDirEntry entry;
  std::memcpy(entry.raw.data(), raw, kEntryBytes);
  entry.name = TrimBlanks(raw, 8);
  // A name that truly begins with byte 0xE5 is stored with 0x05, as 0xE5 marks a deleted entry.
  if (raw[0] == 0x05) {
    entry.name[0] = static_cast<char>(0xE5);
  }
  entry.extension = TrimBlanks(raw + 8, 3);
  entry.attributes = raw[11];
  entry.first_cluster = Le16(raw + 26) | (fat32 ? uint32_t{Le16(raw + 20)} << 16 : 0);
  entry.time = Le16(raw + 22);
  entry.date = Le16(raw + 24);
  entry.size = Le32(raw + 28);
  return entry;
}

// The clusters as runs of neighbours, each read in one go, appended to `out`; at most
// `wanted` bytes in all.
FatReadResult ReadClusters(ByteReader& bytes, const FatLayout& layout,
                           const std::vector<uint32_t>& clusters, uint64_t wanted,
                           std::vector<uint8_t>& out) {
  uint64_t cluster_bytes = layout.ClusterBytes();
  out.clear();
  out.reserve(std::min<uint64_t>(wanted, clusters.size() * cluster_bytes));
  for (size_t i = 0; i < clusters.size() && out.size() < wanted;) {
    size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) {
      ++run;
    }
    uint64_t count = std::min<uint64_t>(run * cluster_bytes, wanted - out.size());
    size_t at = out.size();
    out.resize(at + count);
    FatReadResult result;
    result.error = bytes.Read(layout.ClusterOffset(clusters[i]),
                              std::span<uint8_t>(out.data() + at, count), result.problem);
    if (result.error != 0) {
      out.resize(at);
      return result;
    }
    i += run;
  }
  return {};
}

}  // namespace

int MemoryBytes::Read(uint64_t offset, std::span<uint8_t> out, std::string& problem) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    problem = "read past the end of the image";
    return kErrMediaFailure;
  }
  // Nothing read from nothing: an empty image has no bytes to copy from.
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return 0;
}

uint64_t FatLayout::FatBytesUsed() const {
  uint64_t last = uint64_t{cluster_count} + 1;
  return fat32 ? (last + 1) * 4 : fat16 ? (last + 1) * 2 : last + last / 2 + 2;
}

std::string FatDirEntry::LabelText() const { return TrimBlanks(raw.data(), 11); }

DirectoryEntry FatDirEntry::Listed() const {
  DirectoryEntry entry;
  entry.name = name;
  entry.extension = extension;
  entry.is_directory = IsDirectory();
  entry.size = entry.is_directory ? 0 : size;
  // The fields are passed on as stored, even where they name no real date.
  entry.hour = time >> 11;
  entry.minute = (time >> 5) & 0x3F;
  entry.year = 1980 + (date >> 9);
  entry.month = (date >> 5) & 0x0F;
  entry.day = date & 0x1F;
  return entry;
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

FatReadResult FatVolume::Open(ByteReader& bytes, std::optional<FatVolume>& volume) {
  volume.reset();
  FatLayout layout;
  FatReadResult result = ReadFatLayout(bytes, layout);
  if (result.error == 0) {
    volume.emplace(FatVolume(bytes, layout));
  }
  return result;
}

FatReadResult FatVolume::FatBlock(uint64_t at, const std::vector<uint8_t>*& block,
                                  uint64_t& block_start) {
  // A FAT12 or FAT16 FAT is small enough to be read whole; a FAT12 entry may straddle any
  // smaller block.
  uint64_t used = layout_.FatBytesUsed();
  uint64_t block_bytes = layout_.fat32 ? kFatBlockBytes : used;
  block_start = at / block_bytes * block_bytes;
  auto [it, added] = fat_blocks_.try_emplace(block_start);
  if (added) {
    uint64_t count = std::min(block_bytes, used - block_start);
    if (FatReadResult read =
            ReadBytes(*bytes_, layout_.ActiveFatOffset() + block_start, count, it->second);
        read.error != 0) {
      fat_blocks_.erase(it);
      return read;
    }
  }
  block = &it->second;
  return {};
}

FatReadResult FatVolume::NextCluster(uint32_t cluster, uint32_t& next) {
  if (cluster < 2 || cluster > layout_.cluster_count + 1) {
    return Damaged("cluster " + std::to_string(cluster) + " outside the volume");
  }
  const std::vector<uint8_t>* block = nullptr;
  uint64_t block_start = 0;
  if (FatReadResult read = FatBlock(EntryByte(cluster, layout_.FatBits()), block, block_start);
      read.error != 0) {
    return read;
  }
  next = EntryIn(*block, block_start, cluster, layout_.FatBits());
  return {};
}

bool FatVolume::EndOfChain(uint32_t entry) const {
  switch (layout_.FatBits()) {
    case 32:
      return entry >= 0x0FFFFFF8;
    case 16:
      return entry >= 0xFFF8;
    default:
      return entry >= 0xFF8;
  }
}

FatReadResult FatVolume::ClusterChain(uint32_t first, uint64_t limit,
                                      std::vector<uint32_t>& clusters) {
  clusters.clear();
  // Past the cluster count a chain must repeat a cluster: the count bounds every walk.
  limit = std::min<uint64_t>(limit, uint64_t{layout_.cluster_count} + 1);
  uint32_t cluster = first;
  while (clusters.size() < limit) {
    if (cluster < 2 || cluster > layout_.cluster_count + 1) {
      return Damaged("a chain from cluster " + std::to_string(first) + " reaches cluster " +
                     std::to_string(cluster) + ", outside the volume");
    }
    clusters.push_back(cluster);
    uint32_t next = 0;
    if (FatReadResult read = NextCluster(cluster, next); read.error != 0) {
      return read;
    }
    if (EndOfChain(next)) {
      break;
    }
    if (next == 0) {
      return Damaged("a chain from cluster " + std::to_string(first) + " meets free cluster " +
                     std::to_string(cluster));
    }
    cluster = next;
  }
  std::vector<uint32_t> sorted = clusters;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    return Damaged("the chain from cluster " + std::to_string(first) + " loops");
  }
  return {};
}

FatReadResult FatVolume::ReadDirectory(uint32_t first_cluster, std::vector<FatDirEntry>& entries) {
  entries.clear();
  std::vector<uint8_t> bytes;
  if (first_cluster == kRoot && !layout_.fat32) {
    if (FatReadResult read = ReadBytes(*bytes_, layout_.RootOffset(), layout_.RootBytes(), bytes);
        read.error != 0) {
      return read;
    }
  } else {
    uint32_t start = first_cluster == kRoot ? layout_.root_cluster : first_cluster;
    uint64_t most_bytes = uint64_t{kMaxDirectoryEntries} * kEntryBytes;
    uint64_t cluster_bytes = layout_.ClusterBytes();
    std::vector<uint32_t> clusters;
    if (FatReadResult chain =
            ClusterChain(start, (most_bytes + cluster_bytes - 1) / cluster_bytes, clusters);
        chain.error != 0) {
      return chain;
    }
    if (FatReadResult read = ReadClusters(*bytes_, layout_, clusters, most_bytes, bytes);
        read.error != 0) {
      return read;
    }
  }
  for (size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
    const uint8_t* raw = &bytes[at];
    if (raw[0] == 0x00) {
      break;
    }
    if (raw[0] == 0xE5 || (raw[11] & kAttributeBits) == kLongNamePart) {
      continue;
    }
    entries.push_back(EntryOf(raw, layout_.fat32));
  }
  return {};
}

FatReadResult FatVolume::ReadFile(uint32_t first_cluster, uint32_t size,
                                  std::vector<uint8_t>& contents) {
  contents.clear();
  if (size == 0) {
    return {};
  }
  uint64_t cluster_bytes = layout_.ClusterBytes();
  uint64_t needed = (uint64_t{size} + cluster_bytes - 1) / cluster_bytes;
  std::vector<uint32_t> clusters;
  FatReadResult chain = ClusterChain(first_cluster, needed, clusters);
  if (chain.error == 0 && clusters.size() < needed) {
    chain =
        Damaged("the chain from cluster " + std::to_string(first_cluster) + " ends after " +
                std::to_string(clusters.size()) + " of " + std::to_string(needed) + " clusters");
  }
  if (chain.error != 0 && chain.problem.ends_with(" loops")) {
    return chain;
  }
  if (FatReadResult read = ReadClusters(*bytes_, layout_, clusters, size, contents);
      read.error != 0) {
    return read;
  }
  return chain;
}

FatReadResult FatVolume::FreeBytes(uint64_t& free_bytes) {
  free_bytes = 0;
  if (layout_.fat32 && layout_.fsinfo_sector != 0) {
    std::vector<uint8_t> info;
    uint64_t at = uint64_t{layout_.fsinfo_sector} * layout_.bytes_per_sector;
    if (FatReadResult read = ReadBytes(*bytes_, at, kBootSectorBytes, info); read.error != 0) {
      return read;
    }
    uint32_t free_count = Le32(&info[488]);
    if (Le32(&info[0]) == kFsInfoLeadSignature && Le32(&info[484]) == kFsInfoStructSignature &&
        free_count != kFsInfoUnknown && free_count <= layout_.cluster_count) {
      free_bytes = free_count * layout_.ClusterBytes();
      return {};
    }
  }
  uint64_t free_clusters = 0;
  int bits = layout_.FatBits();
  uint32_t last = layout_.cluster_count + 1;
  for (uint32_t cluster = 2; cluster <= last;) {
    const std::vector<uint8_t>* block = nullptr;
    uint64_t block_start = 0;
    if (FatReadResult read = FatBlock(EntryByte(cluster, bits), block, block_start);
        read.error != 0) {
      return read;
    }
    // The clusters whose entries lie wholly in this block.
    uint64_t block_end = block_start + block->size();
    for (; cluster <= last && EntryByte(cluster, bits) + (bits == 32 ? 4 : 2) <= block_end;
         ++cluster) {
      free_clusters += EntryIn(*block, block_start, cluster, bits) == 0;
    }
  }
  free_bytes = free_clusters * layout_.ClusterBytes();
  return {};
}

FatReadResult ReadFatRoot(ByteReader& bytes, DirectoryListing& listing) {
  listing = DirectoryListing{};
  std::optional<FatVolume> volume;
  if (FatReadResult opened = FatVolume::Open(bytes, volume); opened.error != 0) {
    return opened;
  }
  std::vector<FatDirEntry> entries;
  if (FatReadResult read = volume->ReadDirectory(FatVolume::kRoot, entries); read.error != 0) {
    return read;
  }
  DirectoryListing found;
  if (FatReadResult free = volume->FreeBytes(found.free_bytes); free.error != 0) {
    return free;
  }
  for (const FatDirEntry& entry : entries) {
    if (entry.IsVolumeLabel()) {
      if (!found.volume_label) {
        found.volume_label = entry.LabelText();
      }
      continue;
    }
    if (entry.attributes & (FatDirEntry::kHidden | FatDirEntry::kSystem)) {
      continue;
    }
    found.entries.push_back(entry.Listed());
  }
  listing = std::move(found);
  return {};
}

}  // namespace dz
