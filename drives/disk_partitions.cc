/*
 * Finds the partitions of a disk from the table in its first sector and the chain of tables in an
 * extended partition, and picks a FAT one by number or as the first found. ReadPartitions gathers
 * the list; Choose then checks the type and extent of the wanted partition before handing it out.
 * Apart from that, two tests recognise VHD images, one by the start of the file and one by its
 * last sector.
 */
#include "drives/disk_partitions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>

#include "base/byte_order.h"
#include "base/run_error.h"

namespace dz {

namespace {

constexpr uint64_t kSectorBytes = 512;
// Four entries of 16 bytes from here end at 446 + 64 = 510, where the boot signature begins.
constexpr size_t kTableOffset = 446;
constexpr size_t kEntryBytes = 16;

using Sector = std::array<uint8_t, kSectorBytes>;

bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

std::string Hex(uint8_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", type);
  return text;
}

// Reads the sector at byte `at`; false when it lies past the end or cannot be read.
bool ReadSector(ByteReader& disk, uint64_t at, Sector& sector, FatReadResult& result) {
  // The size is compared first so that the unsigned subtraction cannot wrap; adding to `at`
  // instead could overflow.
  if (at > disk.Size() || disk.Size() - at < kSectorBytes) {
    result = {kErrMediaFailure, "a partition table past the end of the disk"};
    return false;
  }
  result.error = disk.Read(at, sector, result.problem);
  return result.error == 0;
}

bool HasBootSignature(const Sector& sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// Appends the logical partitions along the chain of the extended partition at `start`.
void ReadLogical(ByteReader& disk, uint64_t start, std::vector<DiskPartition>& partitions) {
  // Table positions already visited, so that a chain leading back to itself ends.
  std::set<uint64_t> seen;
  uint64_t table = start;
  // Numbers 1 to 4 belong to the entries of the first sector. The number advances with each table,
  // even one without a logical partition, so an empty second table leaves 6 unused and the third
  // gives 7.
  for (int number = 5; number < 5 + kMaxLogicalPartitions; ++number) {
    Sector sector;
    FatReadResult ignored;
    // A table that cannot be used ends the chain quietly, and the partitions found before it stay
    // in the list.
    if (!seen.insert(table).second || !ReadSector(disk, table, sector, ignored) ||
        !HasBootSignature(sector)) {
      return;
    }
    const uint8_t* logical = &sector[kTableOffset];
    const uint8_t* next = logical + kEntryBytes;
    if (logical[4] != 0 && Le32(logical + 12) != 0) {
      // A logical partition counts from its own table, unlike the link to the next one. With the
      // extended partition at sector 1000, an offset of 63 gives sector 1063; a link of 500 puts
      // the next table at 1500, and 63 there gives 1563.
      partitions.push_back({number, logical[4], table + uint64_t{Le32(logical + 8)} * kSectorBytes,
                            uint64_t{Le32(logical + 12)} * kSectorBytes});
    }
    if (!IsExtended(next[4]) || Le32(next + 8) == 0) {
      return;
    }
    // The next table's place counts from the start of the extended partition.
    table = start + uint64_t{Le32(next + 8)} * kSectorBytes;
  }
}

}  // namespace

bool DiskPartition::HoldsFat() const {
  // Type 0x16 is thus judged as 0x06, and 0x1B as 0x0B.
  switch (type & ~0x10) {  // 0x10 hides a partition from DOS
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

FatReadResult ReadPartitions(ByteReader& disk, std::vector<DiskPartition>& partitions) {
  partitions.clear();
  Sector mbr;
  FatReadResult result;
  if (!ReadSector(disk, 0, mbr, result)) {
    // This matches the opening words of ReadSector's message, so the two texts have to change
    // together.
    if (result.error == kErrMediaFailure && result.problem.starts_with("a partition table past")) {
      result.problem = "no partition table: " + std::to_string(disk.Size()) + " bytes";
    }
    return result;
  }
  if (!HasBootSignature(mbr)) {
    return {kErrMediaFailure, "no partition table: no boot signature"};
  }
  uint64_t extended = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = &mbr[kTableOffset + i * kEntryBytes];
    // A boot sector of a volume holds code here, which rarely reads as four sound entries.
    if (entry[0] != 0x00 && entry[0] != 0x80) {
      partitions.clear();
      return {kErrMediaFailure, "no partition table: entry " + std::to_string(i + 1) +
                                    " has boot flag " + Hex(entry[0])};
    }
    uint32_t first = Le32(entry + 8), count = Le32(entry + 12);
    if (entry[4] == 0 || count == 0) {
      continue;
    }
    if (first == 0) {
      partitions.clear();
      return {kErrMediaFailure,
              "no partition table: partition " + std::to_string(i + 1) + " starts at sector 0"};
    }
    // An extended partition is listed too, beside the logical ones inside it. The factors are
    // widened first because a 32-bit product would wrap from 8388608 sectors, 4 GiB, on.
    partitions.push_back(
        {i + 1, entry[4], uint64_t{first} * kSectorBytes, uint64_t{count} * kSectorBytes});
    // Only the first extended partition has its chain followed.
    if (IsExtended(entry[4]) && extended == 0) {
      extended = uint64_t{first} * kSectorBytes;
    }
  }
  if (partitions.empty()) {
    return {kErrMediaFailure, "no partition table: no partition"};
  }
  if (extended != 0) {
    ReadLogical(disk, extended, partitions);
  }
  return {};
}

namespace {

// The partition numbered `number`, or without one the first that HoldsFat.
FatReadResult Choose(ByteReader& disk, std::optional<int> number, DiskPartition& chosen) {
  std::vector<DiskPartition> partitions;
  if (FatReadResult read = ReadPartitions(disk, partitions); read.error != 0) {
    return read;
  }
  // A number finds its partition whatever the type, so that the test below can say which type it
  // is; without a number that test cannot fail.
  auto it = std::find_if(partitions.begin(), partitions.end(), [&](const DiskPartition& p) {
    return number ? p.number == *number : p.HoldsFat();
  });
  if (it == partitions.end()) {
    return {kErrMediaFailure,
            number ? "no partition " + std::to_string(*number) : "no FAT partition"};
  }
  std::string name = "partition " + std::to_string(it->number);
  if (!it->HoldsFat()) {
    return {kErrMediaFailure, name + " is of type " + Hex(it->type) + ", not FAT"};
  }
  if (it->start > disk.Size() || it->length > disk.Size() - it->start) {
    // Sectors count from 0; the last one named is the partition's own last sector.
    return {kErrMediaFailure, name + " runs past the end of the disk: sectors " +
                                  std::to_string(it->start / kSectorBytes) + " to " +
                                  std::to_string((it->start + it->length) / kSectorBytes - 1) +
                                  " of " + std::to_string(disk.Size() / kSectorBytes)};
  }
  chosen = *it;
  return {};
}

}  // namespace

FatReadResult ChoosePartition(ByteReader& disk, int number, DiskPartition& chosen) {
  if (number < 1) {
    return {kErrMediaFailure,
            "no partition " + std::to_string(number) + ": partitions are numbered from 1"};
  }
  return Choose(disk, number, chosen);
}

FatReadResult ChooseFatPartition(ByteReader& disk, DiskPartition& chosen) {
  return Choose(disk, std::nullopt, chosen);
}

namespace {

constexpr char kVhdCookie[] = "conectix";
constexpr uint32_t kFixedVhd = 2;
constexpr uint32_t kDynamicVhd = 3;
constexpr uint32_t kDifferencingVhd = 4;

}  // namespace

bool ExpandingVhdDisk(std::span<const uint8_t> head) {
  // The length is checked before bytes 60 to 63 are read, and the 8 leaves out the literal's
  // closing zero.
  if (head.size() < kSectorBytes || !std::equal(kVhdCookie, kVhdCookie + 8, head.begin())) {
    return false;
  }
  const uint32_t type = Be32(&head[60]);
  return type == kDynamicVhd || type == kDifferencingVhd;
}

bool FixedVhdDisk(ByteReader& file, uint64_t& disk_bytes) {
  // There must be room for at least one sector of disk before the footer.
  if (file.Size() < 2 * kSectorBytes) {
    return false;
  }
  Sector footer;
  std::string ignored;
  if (file.Read(file.Size() - kSectorBytes, footer, ignored) != 0) {
    return false;
  }
  if (!std::equal(kVhdCookie, kVhdCookie + 8, footer.begin()) || Be32(&footer[60]) != kFixedVhd) {
    return false;
  }
  // The checksum is the one's complement of the sum of the footer's bytes without it.
  uint32_t sum = 0;
  // Bytes 64 to 67 hold the checksum itself and count as 0. A sum of 0x1000 has to be stored as
  // 0xFFFFEFFF.
  for (size_t i = 0; i < kSectorBytes; ++i) {
    sum += (i >= 64 && i < 68) ? 0 : footer[i];
  }
  if (~sum != Be32(&footer[64])) {
    return false;
  }
  // Set only on success: the disk is everything before the footer, so a file of 1049088 bytes
  // holds 1048576.
  disk_bytes = file.Size() - kSectorBytes;
  return true;
}

}  // namespace dz
