// The recorded diskettes of the catalogue database beside DISK1.IDX, as the queries read
// them: the entries of a recorded diskette stand in for its index lines, and those lines
// give them their categories, joined by DiskId and name (an entry in a folder takes the
// category of the folder of the root it lies in). Diskettes without a record are read from
// DISK1.IDX alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "catalog/index_reader.h"
#include "db/catalog_reads.h"
#include "db/sqlite.h"
#include "hostfiles/dos_files.h"
#include "queries/query_output.h"

namespace dz {

// One recorded entry as a result: its texts in code page 437, held here.
struct RecordedResult {
  int64_t diskette = 0;  // the id of its diskette's record
  std::string disk_id, name, extension, size, path, modified, attributes, crc32, md5, sha1;
  std::string description;  // UTF-8
  bool member = false;      // a member of an archive: its path holds the archive's and a '!'
  EntryKind kind = EntryKind::kFile;
  std::optional<uint64_t> bytes;  // none for a directory
  Extended category = 0;

  // The IndexEntry the category and diskette filters of `find` read.
  IndexEntry AsIndexEntry() const;
  ResultRecord Record(const CategoryNames& names, int group = 0) const;
};

class RecordedCatalog {
 public:
  RecordedCatalog();
  ~RecordedCatalog();

  enum class Opened { kOpened, kUnreadable, kRefused };
  // Opens DIZORUZ.DB of `folder` for reading; no diskettes when there is no database.
  // kUnreadable with `error` when it cannot be read (no database at all, or a damaged
  // one): then it holds no diskette. kRefused when it is of a newer schema.
  // Without `facts`, the diskettes' records hold their ids and DiskIds alone (enough for
  // find, export and duplicates).
  Opened Open(const DosFiles& folder, std::string& error, bool facts = true);
  // After a failed read: no diskette is recorded from then on (Empty, Recorded, Diskettes,
  // Reader), though what was read before stays valid.
  void SetUnreadable();
  bool Empty() const { return unreadable_ || diskettes_.empty(); }
  const std::vector<RecordedDiskette>& Diskettes() const {
    return unreadable_ ? kNone : diskettes_;
  }
  // The place of a record among Diskettes(), and the DiskId (code page 437) of the one at a
  // place; valid after SetUnreadable too.
  size_t PlaceOf(const RecordedDiskette& diskette) const {
    return static_cast<size_t>(&diskette - diskettes_.data());
  }
  const std::string& DiskIdAt(size_t place) const { return disk_ids_[place]; }
  // Counts the files of every diskette into its record (a pass over all entries). Throws
  // DbError.
  void CountFiles();
  // The record of the diskette of an index line (its DiskId as the line reads), if any.
  const RecordedDiskette* Recorded(std::string_view disk_id) const;

  // Keeps the category of an index line of a recorded diskette.
  void NoteLine(const IndexEntry& line);
  // The entries of a recorded diskette with their categories, each valid during the call.
  // All are read before the first is given: a failure (DbError) gives none.
  void ForEachEntry(const RecordedDiskette& diskette,
                    const std::function<void(const RecordedResult&)>& take);
  // The entries of every recorded diskette whose path (code page 437), date and size (none
  // for a directory) pass `wanted`, with their categories, in the order of the records.
  // `narrowing` (CatalogReader::ForEachEntryWhere) rules out only entries `wanted` fails.
  void ForEachEntryWhere(const std::function<bool(std::string_view path, std::string_view modified,
                                                  std::optional<uint64_t> size)>& wanted,
                         const PathNarrowing& narrowing,
                         const std::function<void(const RecordedResult&)>& take);
  // The groups of files of the same contents on two diskettes or more (ForEachSharedContent),
  // in the order of the first copy's name, extension and size.
  std::vector<std::vector<RecordedResult>> SharedContents();
  // The diskettes (their ids) and paths (code page 437) of the entries and archive members
  // whose descriptions hold all of `words` (UTF-8); a description of the diskette itself
  // gives its FILE_ID.DIZ.
  std::set<std::pair<int64_t, std::string>> PathsDescribedWith(
      const std::vector<std::string>& words);
  // The database's reader, for what the results above do not carry (archive members,
  // descriptions, checksums for matching); none without a database.
  CatalogReader* Reader() { return unreadable_ ? nullptr : reader_.get(); }

 private:
  // The category of a root entry of a recorded diskette: the diskette's place in
  // diskettes_, the entry's name and extension in capitals (an index line's are at most 8
  // and 3 characters long).
  struct CategoryKey {
    uint32_t diskette = 0;
    uint8_t name_length = 0, extension_length = 0;
    std::array<char, 8> name{};
    std::array<char, 3> extension{};
    bool operator==(const CategoryKey&) const = default;
  };
  struct CategoryKeyHash {
    size_t operator()(const CategoryKey& key) const;
  };
  // False when the name or extension is longer than an index line's.
  static bool MakeKey(size_t diskette, std::string_view name, std::string_view extension,
                      CategoryKey& key);

  // Fills `result` in the room it has: a pass over many entries reuses it.
  void FillResult(const RecordedDiskette& diskette, const RecordedEntry& entry,
                  RecordedResult& result) const;
  Extended CategoryOf(size_t diskette, std::string_view path) const;
  // The record of diskette `id`.
  const RecordedDiskette& ById(int64_t id) const;

  std::unique_ptr<SqliteDb> db_;
  std::unique_ptr<CatalogReader> reader_;
  std::vector<RecordedDiskette> diskettes_;  // in the order of their ids
  bool files_counted_ = false;
  std::vector<std::string> disk_ids_;  // the DiskId of each in code page 437
  std::unordered_map<std::string, size_t> by_disk_id_;
  // The last DiskId asked for and its place (none: SIZE_MAX): the lines of a diskette
  // come together.
  mutable std::string last_disk_id_;
  mutable size_t last_place_ = SIZE_MAX;
  mutable size_t last_by_id_ = SIZE_MAX;  // the place ById found last
  std::unordered_map<CategoryKey, Extended, CategoryKeyHash> categories_;
  RecordedResult scratch_;
  std::vector<RecordedResult> pool_;  // a diskette's entries, read before they are given
  bool unreadable_ = false;
  static const std::vector<RecordedDiskette> kNone;
};

}  // namespace dz
