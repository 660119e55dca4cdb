/*
 * Turns the bytes of an archive in memory into a list of its members, descriptions and faults.
 * ListArchive tries ListDosArchive first and then ListWithLibarchive, which walks the members,
 * reads their data to check it, and calls itself once more for an archive found inside. A single
 * expansion budget is passed by reference through both levels. Faults met on the way are gathered
 * by AddDamage beside what could be read, and the signature found by MagicFormat decides whether
 * unreadable bytes count as a damaged archive or as none.
 */
#include "archives/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include "archives/dos_archive_headers.h"
#include "archives/zip_directory.h"
#include "pc/cp437.h"

namespace dz {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return SameIgnoringCp437Case(text.substr(text.size() - end.size()), end);
}

// The last component of a member path ('/' or '\' between folders).
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsFileIdDiz(std::string_view path) {
  return SameIgnoringCp437Case(BaseName(path), "FILE_ID.DIZ");
}

bool StartsWith(std::span<const uint8_t> head, std::string_view magic, size_t at = 0) {
  if (head.size() < at + magic.size()) return false;
  for (size_t i = 0; i < magic.size(); ++i) {
    // The cast matters for signature bytes above 0x7F, which are negative where char is signed.
    if (head[at + i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

// The format the first bytes announce; empty when none.
std::string MagicFormat(std::span<const uint8_t> head) {
  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06")) return "ZIP";
  // Bytes 2 to 6 hold the method name, such as -lh5-, of which the variable fourth character is
  // not tested.
  if (head.size() >= 7 && StartsWith(head, "-l", 2) && head[6] == '-') return "LHA";
  if (StartsWith(head, "MSCF")) return "CAB";
  if (StartsWith(head, "7z\xBC\xAF\x27\x1C")) return "7-Zip";
  if (StartsWith(head, "Rar!\x1A\x07")) return "RAR";
  if (StartsWith(head, "ustar", 257)) return "tar";
  // This needs a head of at least 0x8001 + 5 = 32774 bytes; a shorter one cannot match.
  if (StartsWith(head, "CD001", 0x8001)) return "ISO 9660";
  return DosArchiveFormat(head);
}

std::string FormatName(int code) {
  // The mask drops the variant bits, so the different flavours of tar share one name.
  switch (code & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
      return "ZIP";
    case ARCHIVE_FORMAT_LHA:
      return "LHA";
    case ARCHIVE_FORMAT_CAB:
      return "CAB";
    case ARCHIVE_FORMAT_7ZIP:
      return "7-Zip";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return "RAR";
    case ARCHIVE_FORMAT_ISO9660:
      return "ISO 9660";
    case ARCHIVE_FORMAT_TAR:
      return "tar";
    default:
      return "archive";
  }
}

// More members than any diskette holds: a listing that claims more is damaged.
constexpr size_t kMemberLimit = 65536;

void AddDamage(ArchiveListing& listing, const std::string& why) {
  // A reason already contained in the text is not added again, so a fault repeated in many members
  // is reported once.
  if (listing.damage.find(why) != std::string::npos) return;
  if (!listing.damage.empty()) listing.damage += "; ";
  listing.damage += why;
}

// True for a path that starts at a root or a drive, or climbs through a ".." folder. Whole
// components are compared: "A/../B" is caught, "A..B" is not. ListWithLibarchive notes such a path
// as damage and still lists the member.
bool UnsafePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string LocalTimeText(int64_t seconds) {
  const auto when = static_cast<time_t>(seconds);
  std::tm local{};
  // The result follows the machine's time zone, and is empty when the time cannot be converted.
  if (!localtime_r(&when, &local)) return {};
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

namespace {

// Lets unique_ptr free the reader on each way out of ListWithLibarchive, early returns included.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Lists through libarchive. `budget` is what may still be decompressed; `nested` allows the
// archives inside to be listed too.
std::optional<ArchiveListing> ListWithLibarchive(std::span<const uint8_t> bytes,
                                                 const std::string& magic, uint64_t& budget,
                                                 bool nested) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return std::nullopt;
  archive_read_support_format_zip(a.get());
  archive_read_support_format_lha(a.get());
  archive_read_support_format_cab(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_iso9660(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  ArchiveListing listing;
  listing.format = magic;
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    // Without a known signature a failed open means that this is no archive; with one, it is a
    // damaged archive and is reported as such.
    if (magic.empty()) return std::nullopt;
    AddDamage(listing,
              archive_error_string(a.get()) ? archive_error_string(a.get()) : "unreadable");
    return listing;
  }
  std::map<std::string, ZipDirectoryEntry> zip_entries;
  bool is_zip = false;
  std::vector<uint8_t> data(64 << 10);
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // libarchive settles the format while reading the first header, so the name is taken here. For
    // a ZIP the directory is also read once, for the comment and the members' packed sizes and
    // CRCs.
    if (first) {
      if (status == ARCHIVE_FATAL && magic.empty()) return std::nullopt;
      if (status != ARCHIVE_FATAL) listing.format = FormatName(archive_format(a.get()));
      if (listing.format == "ZIP") {
        is_zip = true;
        ZipDirectory directory = ReadZipDirectory(bytes);
        if (!directory.found || directory.truncated) AddDamage(listing, "cut short");
        listing.comment = directory.comment;
        for (ZipDirectoryEntry& e : directory.entries) zip_entries[e.name] = e;
      }
    }
    if (status == ARCHIVE_FATAL) {
      const char* why = archive_error_string(a.get());
      AddDamage(listing, why ? why : "unreadable");
      break;
    }
    if (status != ARCHIVE_OK) {
      const char* why = archive_error_string(a.get());
      AddDamage(listing, why ? why : "damaged header");
    }
    ArchiveMember member;
    const char* path = archive_entry_pathname(entry);
    member.path = path ? path : "?";
    if (UnsafePath(member.path)) AddDamage(listing, "a member outside the archive: " + member.path);
    member.directory = archive_entry_filetype(entry) == AE_IFDIR;
    if (!member.path.empty() && (member.path.back() == '/' || member.path.back() == '\\')) {
      member.directory = true;
      member.path.pop_back();
    }
    for (char& c : member.path) {
      if (c == '/') c = '\\';
    }
    if (archive_entry_size_is_set(entry)) member.size = archive_entry_size(entry);
    if (archive_entry_mtime_is_set(entry))
      member.modified = LocalTimeText(archive_entry_mtime(entry));
    if (is_zip) {
      // Looked up by the path as libarchive gave it, because member.path has by now had its
      // slashes changed and a trailing one removed.
      const auto known = zip_entries.find(path ? path : "");
      if (known != zip_entries.end()) {
        member.packed = known->second.packed;
        member.crc32 = known->second.crc32;
      }
    }
    // The empty head makes this a choice by name alone, as the data has not been read yet. A
    // member larger than the remaining budget is listed but not opened as an archive.
    const bool wanted_inner = nested && !member.directory && member.size <= budget &&
                              LooksLikeArchive(BaseName(member.path), {});
    // Only a FILE_ID.DIZ at the top level counts. Testing for the backslash is enough, since '/'
    // was replaced above.
    const bool diz = !member.directory && IsFileIdDiz(member.path) &&
                     member.path.find_first_of("\\") == std::string::npos;
    std::vector<uint8_t> kept;
    // Data is read even when it will not be kept, to check the size, compute the CRC and charge
    // the budget.
    if (!member.directory && status != ARCHIVE_FAILED && !archive_entry_is_encrypted(entry)) {
      uLong crc = crc32(0, nullptr, 0);
      uint64_t total = 0;
      bool sound = true;
      for (;;) {
        const la_ssize_t got = archive_read_data(a.get(), data.data(), data.size());
        if (got == 0) break;
        if (got < 0) {
          const char* why = archive_error_string(a.get());
          AddDamage(listing, member.path + ": " + (why ? why : "unreadable"));
          sound = false;
          break;
        }
        const auto length = static_cast<uint64_t>(got);
        // Compared before subtracting, because the unsigned budget would wrap. Setting it to 0
        // tells the code after this loop to end the whole listing, not just this member.
        if (length > budget) {
          AddDamage(listing, "expands past 64 MiB");
          budget = 0;
          sound = false;
          break;
        }
        budget -= length;
        total += length;
        crc = crc32(crc, data.data(), static_cast<uInt>(got));
        // An inner archive is kept whole. A description stops growing once it has reached its
        // limit, but the last block may overshoot, so it is cut when assigned.
        if (wanted_inner || (diz && kept.size() < kDescriptionLimit)) {
          kept.insert(kept.end(), data.begin(), data.begin() + got);
        }
      }
      // A CRC from the ZIP directory takes precedence; the computed one is stored only when the
      // byte count matches the size.
      if (sound && !member.crc32 && total == member.size) member.crc32 = static_cast<uint32_t>(crc);
      if (sound && archive_entry_size_is_set(entry) && total != member.size) {
        AddDamage(listing, member.path + ": holds another size than its header says");
      }
      if (!sound && budget == 0) {
        listing.members.push_back(std::move(member));
        break;
      }
      // Partial data is neither used as a description nor opened as an archive.
      if (!sound) kept.clear();
    }
    if (diz && !kept.empty()) {
      listing.file_id_diz.assign(kept.begin(),
                                 kept.begin() + std::min(kept.size(), kDescriptionLimit));
    }
    const std::string outer_path = member.path;
    listing.members.push_back(std::move(member));
    if (wanted_inner && !kept.empty()) {
      uint64_t inner_budget = budget;
      std::optional<ArchiveListing> inner;
      const std::string inner_magic = MagicFormat(kept);
      if (const std::optional<ArchiveListing> dos = ListDosArchive(kept)) {
        inner = dos;
      } else {
        // Passing false for `nested` limits the depth to one level, and what libarchive expands
        // here is charged to the outer budget.
        inner = ListWithLibarchive(kept, inner_magic, inner_budget, false);
      }
      budget = inner_budget;
      if (inner) {
        for (ArchiveMember& m : inner->members) {
          m.path = outer_path + "!" + m.path;
          listing.members.push_back(std::move(m));
        }
        if (!inner->file_id_diz.empty()) {
          listing.inner_descriptions.emplace_back(outer_path, inner->file_id_diz);
        }
        if (!inner->damage.empty()) AddDamage(listing, outer_path + ": " + inner->damage);
      }
    }
    // Tested after the inner members were added, so the list can pass the limit by what one inner
    // archive brought.
    if (listing.members.size() >= kMemberLimit) {
      AddDamage(listing, "more members than a diskette holds");
      break;
    }
  }
  return listing;
}

}  // namespace

// A known ending is enough on its own. The first bytes are tested when the name says nothing, so a
// renamed archive is still found; with an empty head the name is the only test.
bool LooksLikeArchive(std::string_view name, std::span<const uint8_t> head) {
  static constexpr std::string_view kEndings[] = {".ZIP", ".LZH", ".LHA", ".CAB", ".7Z",
                                                  ".RAR", ".ISO", ".TAR", ".TGZ", ".ARC",
                                                  ".PAK", ".ARJ", ".ZOO"};
  for (const std::string_view ending : kEndings) {
    if (EndsWithIgnoringCase(name, ending)) return true;
  }
  return !head.empty() && !MagicFormat(head).empty();
}

std::optional<ArchiveListing> ListArchive(std::span<const uint8_t> bytes) {
  if (bytes.size() > kArchiveSizeLimit) return std::nullopt;
  if (std::optional<ArchiveListing> dos = ListDosArchive(bytes)) return dos;
  uint64_t budget = kArchiveExpansionLimit;
  return ListWithLibarchive(bytes, MagicFormat(bytes), budget, true);
}

std::string ArchiveText(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  // The text is taken as a whole to be in one encoding: a single malformed sequence sends all of
  // it through code page 437. Pure ASCII comes back unchanged.
  bool utf8 = true;
  for (size_t at = 0; at < bytes.size();) {
    if (static_cast<uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Char c = DecodeUtf8(bytes.substr(at));
    if (c.length == 0) {
      utf8 = false;
      break;
    }
    at += c.length;
  }
  if (utf8) return std::string(bytes);
  std::string text;
  for (const char byte : bytes) text.append(Cp437Utf8(static_cast<uint8_t>(byte)));
  return text;
}

std::string DosDateTimeText(uint16_t date, uint16_t time) {
  // The year counts from 1980 in the top seven bits, and seconds are stored halved. 0x1C61 and
  // 0x6000 give 1994-03-01 12:00:00: 0x1C61 >> 9 is 14, the next four bits are 3, the low five are
  // 1, and 0x6000 >> 11 is 12.
  const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  // The bit fields can hold values outside a date or time, such as month 0 in a zero word or 62
  // seconds; these give an empty text.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return {};
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

}  // namespace dz
