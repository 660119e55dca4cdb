#include "archives/dos_archive_headers.h"

#include <zlib.h>

#include "archives/byte_reader.h"

namespace dz {
namespace {

constexpr uint32_t kZooTag = 0xFDC4A7DC;
// More members than any diskette holds: a listing that claims more is damaged.
constexpr size_t kMemberLimit = 65536;

// A NUL-ended name of at most `room` bytes.
std::string NameOf(std::string_view field) {
  const size_t nul = field.find('\0');
  return std::string(nul == std::string_view::npos ? field : field.substr(0, nul));
}

bool PlausibleName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (static_cast<uint8_t>(c) < 0x20) return false;
  }
  return true;
}

bool ArcHead(std::span<const uint8_t> head) {
  if (head.size() < 29 || head[0] != 0x1A) return false;
  const uint8_t method = head[1];
  if (method == 0 || (method > 11 && method != 30)) return false;
  const std::string name =
      NameOf(std::string_view(reinterpret_cast<const char*>(head.data()) + 2, 13));
  return name.size() < 13 && PlausibleName(name);
}

bool ArjHead(std::span<const uint8_t> head) {
  if (head.size() < 4 || head[0] != 0x60 || head[1] != 0xEA) return false;
  const uint16_t size = static_cast<uint16_t>(head[2] | head[3] << 8);
  return size > 0 && size <= 2600;
}

bool ZooHead(std::span<const uint8_t> head) {
  if (head.size() < 24) return false;
  ByteReader reader(head, 20);
  return std::string_view(reinterpret_cast<const char*>(head.data()), 4) == "ZOO " &&
         reader.U32() == kZooTag;
}

void Damage(ArchiveListing& listing, const std::string& why) {
  if (!listing.damage.empty()) listing.damage += "; ";
  listing.damage += why;
}

}  // namespace

std::string DosArchiveFormat(std::span<const uint8_t> head) {
  if (ArcHead(head)) return "ARC";
  if (ArjHead(head)) return "ARJ";
  if (ZooHead(head)) return "ZOO";
  return {};
}

std::optional<ArchiveListing> ListDosArchive(std::span<const uint8_t> bytes) {
  if (ArcHead(bytes)) return ListArc(bytes);
  if (ArjHead(bytes)) return ListArj(bytes);
  if (ZooHead(bytes)) return ListZoo(bytes);
  return std::nullopt;
}

// ARC: each member is 0x1A, its method (0 ends the archive), a 13-byte name, packed size,
// DOS date and time, CRC-16 and original size (absent for method 1), then the packed data.
std::optional<ArchiveListing> ListArc(std::span<const uint8_t> bytes) {
  if (!ArcHead(bytes)) return std::nullopt;
  ArchiveListing listing;
  listing.format = "ARC";
  ByteReader reader(bytes, 0);
  for (;;) {
    if (!reader.Has(2)) {
      Damage(listing, "ends before its end mark");
      break;
    }
    if (reader.U8() != 0x1A) {
      Damage(listing, "a damaged member header");
      break;
    }
    const uint8_t method = reader.U8();
    if (method == 0) break;
    if (method >= 10 && method <= 11) listing.format = "PAK";
    const size_t fixed = method == 1 ? 23 : 27;
    if (!reader.Has(fixed)) {
      Damage(listing, "ends inside a member header");
      break;
    }
    ArchiveMember member;
    member.path = NameOf(reader.Text(13));
    const uint32_t packed = reader.U32();
    const uint16_t date = reader.U16();
    const uint16_t time = reader.U16();
    reader.U16();  // CRC-16 of the contents
    member.packed = packed;
    member.size = method == 1 ? packed : reader.U32();
    member.modified = DosDateTimeText(date, time);
    member.directory = method == 30;
    listing.members.push_back(std::move(member));
    if (listing.members.size() >= kMemberLimit) {
      Damage(listing, "more members than a diskette holds");
      break;
    }
    if (method == 30) continue;  // the folder's members follow as an archive of their own
    if (!reader.Has(packed)) {
      Damage(listing, listing.members.back().path + ": ends inside its data");
      break;
    }
    reader.Skip(packed);
  }
  return listing;
}

// ARJ: headers of 0x60 0xEA, a size, the basic header, its CRC-32 and extended headers; the
// first is the archive's own (name and comment), each other one a member before its packed
// data; a header of size 0 ends the archive.
std::optional<ArchiveListing> ListArj(std::span<const uint8_t> bytes) {
  if (!ArjHead(bytes)) return std::nullopt;
  ArchiveListing listing;
  listing.format = "ARJ";
  ByteReader reader(bytes, 0);
  for (bool main_header = true;; main_header = false) {
    if (!reader.Has(4)) {
      Damage(listing, "ends before its end mark");
      break;
    }
    if (reader.U8() != 0x60 || reader.U8() != 0xEA) {
      Damage(listing, "a damaged header");
      break;
    }
    const uint16_t size = reader.U16();
    if (size == 0) break;
    if (size > 2600 || size < 30 || !reader.Has(size_t{size} + 4)) {
      Damage(listing, "a header that runs past the archive");
      break;
    }
    const size_t basic_at = reader.at();
    const auto* basic = bytes.data() + basic_at;
    const uint32_t expected = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), basic, size));
    ByteReader header(bytes.subspan(basic_at, size), 0);
    const uint8_t first_size = header.U8();
    header.Skip(2);  // versions
    const uint8_t host = header.U8();
    header.Skip(1);  // flags
    header.U8();     // method
    const uint8_t type = header.U8();
    header.Skip(1);
    const uint16_t time = header.U16();
    const uint16_t date = header.U16();
    const uint32_t packed = header.U32();
    const uint32_t original = header.U32();
    const uint32_t crc = header.U32();
    header.Seek(first_size);
    std::string name, comment;
    {
      std::string rest = header.Text(size > first_size ? size - first_size : 0);
      name = NameOf(rest);
      if (name.size() < rest.size())
        comment = NameOf(std::string_view(rest).substr(name.size() + 1));
    }
    reader.Seek(basic_at + size);
    if (reader.U32() != expected) {
      Damage(listing, "a header that fails its CRC");
      break;
    }
    bool extended_ok = true;
    for (int extended = 0;; ++extended) {
      const uint16_t extended_size = reader.U16();
      if (reader.overrun() || extended > 16) {
        extended_ok = false;
        break;
      }
      if (extended_size == 0) break;
      reader.Skip(size_t{extended_size} + 4);
    }
    if (!extended_ok || reader.overrun()) {
      Damage(listing, "ends inside a header");
      break;
    }
    if (main_header) {
      if (type != 2) {
        Damage(listing, "no archive header");
        break;
      }
      listing.comment = comment;
      continue;
    }
    ArchiveMember member;
    member.path = name;
    for (char& c : member.path) {
      if (c == '/') c = '\\';
    }
    member.directory = type == 3;
    member.size = original;
    member.packed = packed;
    member.crc32 = crc;
    // Archivers on Unix (host 2) and NeXT (8) write a Unix time, the others a DOS one.
    member.modified = host == 2 || host == 8 ? LocalTimeText(int64_t{date} << 16 | time)
                                             : DosDateTimeText(date, time);
    if (type != 4) listing.members.push_back(std::move(member));
    if (listing.members.size() >= kMemberLimit) {
      Damage(listing, "more members than a diskette holds");
      break;
    }
    if (!reader.Has(packed)) {
      Damage(listing, name + ": ends inside its data");
      break;
    }
    reader.Skip(packed);
  }
  return listing;
}

// ZOO: a text, the tag and the offset of the first directory entry; each entry names the
// next, and the one whose next is 0 ends the list. Deleted members are left out.
std::optional<ArchiveListing> ListZoo(std::span<const uint8_t> bytes) {
  if (!ZooHead(bytes)) return std::nullopt;
  ArchiveListing listing;
  listing.format = "ZOO";
  ByteReader start(bytes, 24);
  uint32_t at = start.U32();
  while (true) {
    ByteReader entry(bytes, at);
    if (!entry.Has(51) || entry.U32() != kZooTag) {
      Damage(listing, "a damaged member header");
      break;
    }
    const uint8_t type = entry.U8();
    entry.U8();  // method
    const uint32_t next = entry.U32();
    if (next == 0) break;
    entry.U32();  // offset of the data
    const uint16_t date = entry.U16();
    const uint16_t time = entry.U16();
    entry.U16();  // CRC-16 of the contents
    const uint32_t original = entry.U32();
    const uint32_t packed = entry.U32();
    entry.Skip(2);
    const uint8_t deleted = entry.U8();
    entry.Skip(1 + 4 + 2);
    std::string name = NameOf(entry.Text(13));
    if (type == 2 && entry.Has(7)) {
      entry.Skip(2 + 1 + 2);
      const uint8_t long_length = entry.U8();
      const uint8_t dir_length = entry.U8();
      std::string long_name = NameOf(entry.Text(long_length));
      std::string folder = NameOf(entry.Text(dir_length));
      if (!long_name.empty()) name = long_name;
      if (!folder.empty()) {
        for (char& c : folder) {
          if (c == '/') c = '\\';
        }
        name = folder + "\\" + name;
      }
    }
    if (deleted == 0) {
      ArchiveMember member;
      member.path = name;
      member.size = original;
      member.packed = packed;
      member.modified = DosDateTimeText(date, time);
      listing.members.push_back(std::move(member));
    }
    if (listing.members.size() >= kMemberLimit) {
      Damage(listing, "more members than a diskette holds");
      break;
    }
    // Entries follow each other forwards; one pointing back would loop.
    if (next <= at) {
      Damage(listing, "a member list that points backwards");
      break;
    }
    at = next;
  }
  return listing;
}

}  // namespace dz
