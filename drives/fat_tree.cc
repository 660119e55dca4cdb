/*
 * Walks a FAT volume once, up front, and keeps its facts and entries in memory, while file
 * contents and image bytes are read only when asked for. OpenFatTree hands out a FatTree only
 * after its Read succeeds, since the other methods rely on what Read fills in. An entry's index
 * also finds its stored directory entry, through which the file's contents are read.
 */
#include "drives/fat_tree.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dz {
namespace {

// Deeper than any DOS path can reach (64 characters), so only a damaged volume stops here.
constexpr int kMaxDepth = 32;
constexpr size_t kImagePiece = 1 << 16;

// The volume serial number of the extended boot record, where the boot sector has one.
std::optional<uint32_t> SerialOf(ByteReader& bytes, const FatLayout& layout) {
  std::array<uint8_t, 0x48> boot{};
  std::string ignored;
  if (bytes.Size() < boot.size() || bytes.Read(0, boot, ignored) != 0) return std::nullopt;
  // The longer FAT32 parameter block moves the signature from 0x26 to 0x42. After either accepted
  // value comes the serial, low byte first: 34 12 CD AB gives 0xABCD1234.
  const size_t signature = layout.fat32 ? 0x42 : 0x26;
  if (boot[signature] != 0x29 && boot[signature] != 0x28) return std::nullopt;
  const uint8_t* at = &boot[signature + 1];
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

VolumeEntry EntryOf(const FatDirEntry& stored, const std::string& parent) {
  VolumeEntry entry;
  entry.name = stored.name;
  entry.extension = stored.extension;
  entry.path = parent + stored.name + (stored.extension.empty() ? "" : "." + stored.extension);
  entry.is_directory = stored.IsDirectory();
  entry.size = entry.is_directory ? 0 : stored.size;
  entry.attributes = stored.attributes;
  // Year, month and day take 7, 4 and 5 bits: 0x1A21 holds 13, 1 and 1, so year 1993, month 1, day
  // 1.
  entry.year = 1980 + (stored.date >> 9);
  entry.month = (stored.date >> 5) & 0x0F;
  entry.day = stored.date & 0x1F;
  entry.hour = stored.time >> 11;
  entry.minute = (stored.time >> 5) & 0x3F;
  // Stored in units of two seconds, so 29 means 58.
  entry.second = (stored.time & 0x1F) * 2;
  return entry;
}

class FatTree : public DisketteVolume {
 public:
  FatTree(std::unique_ptr<ByteReader> bytes, VolumeFacts facts)
      : bytes_(std::move(bytes)), facts_(std::move(facts)) {}

  FatReadResult Read() {
    if (FatReadResult opened = FatVolume::Open(*bytes_, volume_); opened.error != 0) return opened;
    const FatLayout& layout = volume_->Layout();
    facts_.file_system = "FAT" + std::to_string(layout.FatBits());
    facts_.serial = SerialOf(*bytes_, layout);
    // Counts the data clusters alone: a 360 KB diskette has 354 of 1024 bytes, so 362496 rather
    // than 368640.
    facts_.total_bytes = uint64_t{layout.cluster_count} * layout.ClusterBytes();
    if (FatReadResult free = volume_->FreeBytes(facts_.free_bytes); free.error != 0) return free;
    return Walk(FatVolume::kRoot, "", 0);
  }

  const VolumeFacts& Facts() const override { return facts_; }
  const std::vector<VolumeEntry>& Entries() const override { return entries_; }

  // The sink gets the contents in one call, or nothing when the read fails, even if part of the
  // file was readable. `index` is not checked and must be below the size of Entries.
  std::string ReadFile(size_t index, const ByteSink& sink) override {
    std::vector<uint8_t> contents;
    const FatReadResult read = volume_->ReadFile(stored_[index], contents);
    if (read.error != 0) return read.problem;
    sink(contents);
    return {};
  }

  // Sends the image in pieces, the last one shorter: 163840 bytes go out as 65536, 65536 and
  // 32768. When a read fails, the sink has already had the pieces before it.
  std::string ReadImage(const ByteSink& sink) override {
    std::vector<uint8_t> piece(kImagePiece);
    std::string problem;
    for (uint64_t at = 0; at < bytes_->Size(); at += piece.size()) {
      const size_t length =
          static_cast<size_t>(std::min<uint64_t>(kImagePiece, bytes_->Size() - at));
      if (bytes_->Read(at, std::span<uint8_t>(piece.data(), length), problem) != 0) return problem;
      sink(std::span<const uint8_t>(piece.data(), length));
    }
    return {};
  }

 private:
  // The entries of one directory, each directory's own after it; a directory whose chain
  // was entered already (a damaged volume linking back) is listed but not entered again.
  FatReadResult Walk(uint32_t first_cluster, const std::string& parent, int depth) {
    std::vector<FatDirEntry> stored;
    if (FatReadResult read = volume_->ReadDirectory(first_cluster, stored); read.error != 0) {
      return read;
    }
    for (const FatDirEntry& entry : stored) {
      if (entry.IsDotEntry()) continue;
      if (entry.IsVolumeLabel()) {
        if (first_cluster == FatVolume::kRoot && !facts_.label) facts_.label = entry.LabelText();
        continue;
      }
      entries_.push_back(EntryOf(entry, parent));
      stored_.push_back(entry);
      // The insert stands last so that only directories about to be entered are recorded; it
      // yields false for a cluster recorded before. With the root at depth 0, the deepest
      // directory entered is at depth 31.
      if (!entry.IsDirectory() || entry.first_cluster < 2 || depth + 1 >= kMaxDepth ||
          !entered_.insert(entry.first_cluster).second) {
        continue;
      }
      // Built before the call, because the recursion appends to entries_ and may move its
      // elements.
      const std::string path = entries_.back().path + "\\";
      if (FatReadResult read = Walk(entry.first_cluster, path, depth + 1); read.error != 0) {
        return read;
      }
    }
    return {};
  }

  // Declared before volume_, which reads through it, so that it is destroyed after it.
  std::unique_ptr<ByteReader> bytes_;
  VolumeFacts facts_;
  std::optional<FatVolume> volume_;
  std::vector<VolumeEntry> entries_;
  std::vector<FatDirEntry> stored_;  // beside entries_
  std::unordered_set<uint32_t> entered_;
};

}  // namespace

std::unique_ptr<DisketteVolume> OpenFatTree(std::unique_ptr<ByteReader> bytes, VolumeFacts facts,
                                            std::string& problem) {
  auto tree = std::make_unique<FatTree>(std::move(bytes), std::move(facts));
  if (FatReadResult read = tree->Read(); read.error != 0) {
    problem = read.problem;
    return nullptr;
  }
  return tree;
}

}  // namespace dz
