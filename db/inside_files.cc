/*
 * Looks inside a diskette's files for descriptions and archive contents, and writes what it found
 * to the catalogue. DisketteHashing asks Wanted about each file it has read and, when told yes,
 * passes the full contents to Take, which gathers archive listings and descriptions in memory.
 * Write turns them into rows later, inside the transaction of DisketteWriter::Record. Entries are
 * known throughout by their position in the volume's list, the number that the entry table stores
 * as seq.
 */
#include "db/inside_files.h"

#include <exception>

#include "archives/description_file.h"
#include "pc/cp437.h"

namespace dz {
namespace {

// A path without a backslash lies in the root and gives an empty folder, which EntryAt answers
// with nothing.
std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A description as UTF-8: its lines (CR LF, LF or CR between them) each converted, joined by
// LF, without the blank lines and the end-of-file mark at its end.
std::string TrimmedText(std::string_view bytes) {
  // Cut before trimming, so that blanks the cut leaves at the end go too.
  bytes = bytes.substr(0, std::min(bytes.size(), kDescriptionLimit));
  while (!bytes.empty() &&
         std::string_view("\r\n \t\x1A").find(bytes.back()) != std::string_view::npos) {
    bytes.remove_suffix(1);
  }
  std::string text;
  size_t start = 0;
  // Blank lines between others are kept. For "A\r\nB" the first pass ends at 1, steps over the LF
  // to 2 and starts the next line at 3; the second ends at 4, and start 5 ends the loop.
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    if (start > 0) text += '\n';
    text += ArchiveText(bytes.substr(start, end - start));
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return text;
}

}  // namespace

std::string DosFileName(const VolumeEntry& entry) {
  return entry.extension.empty() ? entry.name : entry.name + "." + entry.extension;
}

// `head` is only the first piece read of the file, so the answer can come before the rest is
// there.
bool InsideFiles::Wanted(size_t index, std::span<const uint8_t> head) const {
  const VolumeEntry& entry = entries_[index];
  if (entry.size > kArchiveSizeLimit) return false;
  const std::string name = DosFileName(entry);
  return SameIgnoringCp437Case(name, "FILE_ID.DIZ") ||
         SameIgnoringCp437Case(name, "DESCRIPT.ION") || LooksLikeArchive(name, head);
}

std::optional<size_t> InsideFiles::EntryAt(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SameIgnoringCp437Case(entries_[i].path, path)) return i;
  }
  return std::nullopt;
}

// Text that trims down to nothing is dropped here, so callers may pass an absent description as an
// empty one.
void InsideFiles::Describe(std::optional<size_t> entry, std::string member, const char* origin,
                           std::string_view bytes) {
  std::string text = TrimmedText(bytes);
  if (text.empty()) return;
  descriptions_.push_back({entry, std::move(member), origin, std::move(text)});
}

void InsideFiles::Take(size_t index, std::span<const uint8_t> contents) {
  const VolumeEntry& entry = entries_[index];
  const std::string name = DosFileName(entry);
  const std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
  const std::string_view folder = FolderOf(entry.path);
  if (SameIgnoringCp437Case(name, "FILE_ID.DIZ")) {
    // UTILS\FILE_ID.DIZ describes the entry UTILS; one in the root describes the diskette itself,
    // stored with a NULL entry.
    Describe(EntryAt(folder), {}, "FILE_ID.DIZ", bytes);
    return;
  }
  if (SameIgnoringCp437Case(name, "DESCRIPT.ION")) {
    for (const auto& [file, text] : ReadDescriptionFile(bytes)) {
      const std::string path = folder.empty() ? file : std::string(folder) + "\\" + file;
      // A line naming a file that is not on the diskette is skipped: with no entry, its text would
      // be recorded as the diskette's own.
      if (const std::optional<size_t> described = EntryAt(path)) {
        Describe(described, {}, "DESCRIPT.ION", text);
      }
    }
    return;
  }
  std::optional<ArchiveListing> listing;
  // An archive that cannot be listed is still recorded, with the reason as its damage. Let
  // through, the exception would end the recording of the whole diskette.
  try {
    listing = ListArchive(contents);
  } catch (const std::exception& error) {
    listing.emplace();
    listing->format = "archive";
    listing->damage = error.what();
  }
  if (!listing) return;
  Describe(index, {}, "FILE_ID.DIZ", listing->file_id_diz);
  Describe(index, {}, "comment", listing->comment);
  for (const auto& [inner, text] : listing->inner_descriptions) {
    Describe(index, ArchiveText(inner), "FILE_ID.DIZ", text);
  }
  archives_.emplace_back(index, std::move(*listing));
}

// The diskette's row must exist already, as all three tables refer to it by foreign key.
void InsideFiles::Write(SqliteDb& db, int64_t diskette) const {
  if (archives_.empty() && descriptions_.empty()) return;
  Statement archive(db,
                    "INSERT INTO archive(diskette, entry, format, damage) VALUES (?1, ?2, ?3, "
                    "?4)");
  Statement member(db,
                   "INSERT INTO member(diskette, entry, seq, path, directory, size, packed, "
                   "modified, crc32) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  for (const auto& [index, listing] : archives_) {
    archive.Bind(1, diskette).Bind(2, static_cast<int64_t>(index)).Bind(3, listing.format);
    if (listing.damage.empty()) {
      archive.BindNull(4);
    } else {
      archive.Bind(4, ArchiveText(listing.damage));
    }
    archive.Run();
    // The position is part of the primary key, so an archive holding the same path twice still
    // gets a row for each.
    for (size_t seq = 0; seq < listing.members.size(); ++seq) {
      const ArchiveMember& m = listing.members[seq];
      member.Bind(1, diskette)
          .Bind(2, static_cast<int64_t>(index))
          .Bind(3, static_cast<int64_t>(seq))
          .Bind(4, ArchiveText(m.path))
          .Bind(5, int64_t{m.directory})
          .Bind(6, static_cast<int64_t>(m.size));
      if (m.packed) {
        member.Bind(7, static_cast<int64_t>(*m.packed));
      } else {
        member.BindNull(7);
      }
      if (m.modified.empty()) {
        member.BindNull(8);
      } else {
        member.Bind(8, m.modified);
      }
      if (m.crc32) {
        member.Bind(9, static_cast<int64_t>(*m.crc32));
      } else {
        member.BindNull(9);
      }
      member.Run();
    }
  }
  // The id is left to SQLite; the trigger description_added uses it to put each text into the
  // full-text index.
  Statement description(db,
                        "INSERT INTO description(diskette, entry, member, origin, text) VALUES "
                        "(?1, ?2, ?3, ?4, ?5)");
  for (const Description& d : descriptions_) {
    description.Bind(1, diskette);
    if (d.entry) {
      description.Bind(2, static_cast<int64_t>(*d.entry));
    } else {
      description.BindNull(2);
    }
    if (d.member.empty()) {
      description.BindNull(3);
    } else {
      description.Bind(3, d.member);
    }
    description.Bind(4, d.origin).Bind(5, d.text).Run();
  }
}

}  // namespace dz
