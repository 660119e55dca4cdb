// What is inside an archive found on a diskette: its members (path, size, packed size, date,
// CRC where the format keeps one; the members of an archive inside it, one level deep), its
// FILE_ID.DIZ and its comment, read from the archive's bytes in memory. Nothing is written
// anywhere, and a damaged or hostile archive gives what could be read and why it stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dz {

// The most an archive may expand to while it is read (members decompressed to check their
// CRC, FILE_ID.DIZ, the archives inside it); past it the archive is marked damaged.
inline constexpr uint64_t kArchiveExpansionLimit = 64ull << 20;
// The longest archive that is opened at all, and the longest description kept.
inline constexpr uint64_t kArchiveSizeLimit = 64ull << 20;
inline constexpr size_t kDescriptionLimit = 64 << 10;

struct ArchiveMember {
  // As stored, with '\' between folders; a member of an archive inside this one is
  // "INNER.ZIP!README.TXT". Texts are bytes as the archive has them (see ArchiveText).
  std::string path;
  bool directory = false;
  uint64_t size = 0;
  std::optional<uint64_t> packed;
  std::string modified;  // "1994-03-01 12:00:00", or empty when the format keeps none
  std::optional<uint32_t> crc32;
};

struct ArchiveListing {
  std::string format;  // "ZIP", "LHA", "CAB", "7-Zip", "RAR", "ISO 9660", "tar", "ARC", ...
  std::vector<ArchiveMember> members;
  std::string file_id_diz;  // the archive's own FILE_ID.DIZ, empty when none
  std::string comment;      // the archive comment (ZIP, ARJ), empty when none
  // FILE_ID.DIZ of the archives inside it: the inner archive's path and the text.
  std::vector<std::pair<std::string, std::string>> inner_descriptions;
  std::string damage;  // why the listing stopped or what was wrong; empty when sound
};

// True when the name or the first bytes make the file worth opening as an archive.
bool LooksLikeArchive(std::string_view name, std::span<const uint8_t> head);

// Lists the archive in `bytes`; nothing when the bytes are no archive of a known format.
std::optional<ArchiveListing> ListArchive(std::span<const uint8_t> bytes);

// Archive texts converted to UTF-8: kept when already well-formed UTF-8 beyond ASCII (newer
// archivers), otherwise read as code page 437 (DOS archivers). NUL bytes end the text.
std::string ArchiveText(std::string_view bytes);

// A Unix time as the local time "1994-03-01 12:00:00".
std::string LocalTimeText(int64_t seconds);

// A DOS date and time word pair as "1994-03-01 12:00:00"; empty when the fields are no date.
std::string DosDateTimeText(uint16_t date, uint16_t time);

}  // namespace dz
