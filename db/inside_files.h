// What the recording of a diskette reads inside its files: the members of every archive
// (the archive's own FILE_ID.DIZ and comment with them), a loose FILE_ID.DIZ, and the lines
// of DESCRIPT.ION, each description attached to what it describes. The bytes are taken
// while the recording hashes the files, and written in the diskette's own transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "db/sqlite.h"
#include "pc/diskette_volume.h"

namespace dz {

class InsideFiles {
 public:
  explicit InsideFiles(const std::vector<VolumeEntry>& entries) : entries_(entries) {}

  // Whether the contents of file entry `index`, of which `head` is the first piece, are
  // worth keeping for Take.
  bool Wanted(size_t index, std::span<const uint8_t> head) const;
  // The whole contents of a wanted file.
  void Take(size_t index, std::span<const uint8_t> contents);
  // Writes what was taken for the diskette whose row is `diskette`.
  void Write(SqliteDb& db, int64_t diskette) const;

 private:
  struct Description {
    std::optional<size_t> entry;  // none: the diskette itself
    std::string member;           // empty: the entry itself
    const char* origin;
    std::string text;  // UTF-8
  };
  // The entry at `path` (code page 437, any case); none for the root or when missing.
  std::optional<size_t> EntryAt(std::string_view path) const;
  void Describe(std::optional<size_t> entry, std::string member, const char* origin,
                std::string_view bytes);

  const std::vector<VolumeEntry>& entries_;
  std::vector<std::pair<size_t, ArchiveListing>> archives_;
  std::vector<Description> descriptions_;
};

// The name of an entry as DOS writes it: "NAME.EXT", or "NAME" without an extension.
std::string DosFileName(const VolumeEntry& entry);

}  // namespace dz
