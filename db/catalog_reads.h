// What the queries read from the catalogue database: the recorded diskettes, each one's
// entries in the order of the diskette, and the files whose contents are on more than one
// diskette. All of it inside one read transaction, so that a diskette being recorded by an
// indexing run at that moment is seen wholly or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace dz {

// Texts as stored (UTF-8); checksums in lower-case hexadecimal, empty when there are none.
struct RecordedDiskette {
  int64_t id = 0;
  std::string disk_id, source, kind, file_system, label, recorded;
  std::optional<uint32_t> serial;
  uint64_t free_bytes = 0, total_bytes = 0;
  std::optional<uint64_t> image_size;
  std::string image_crc32, image_md5, image_sha1;
  long long files = 0;  // file entries, at any depth; counted by FileCounts only
};

struct RecordedEntry {
  int64_t diskette = 0;
  std::string path, name, extension, modified;
  bool directory = false;
  uint64_t size = 0;
  int attributes = 0;
  std::string crc32, md5, sha1;
  // A member of an archive on the diskette: its path is the archive's, '!', and its own
  // ("GAMES\TETRIS.ZIP!README.TXT"); no attributes, MD5 or SHA-1.
  bool member = false;
  std::string description;  // its descriptions, one a line; empty when none
};

// A member of an archive on a diskette: `archive` is the archive's entry (its seq on the
// diskette) and path; `path` is the member's path inside it.
struct RecordedMember {
  int64_t diskette = 0, entry = 0;
  std::string archive, path, modified, crc32;
  bool directory = false;
  uint64_t size = 0;
  std::optional<uint64_t> packed;
};

struct RecordedArchive {
  int64_t diskette = 0, entry = 0;
  std::string path, format, damage;  // damage: empty when the archive was read whole
};

// A description: of the diskette itself (no entry), of an entry on it, or of an archive
// inside an archive (`member`); `origin` is FILE_ID.DIZ, DESCRIPT.ION or comment.
struct RecordedDescription {
  int64_t diskette = 0;
  std::optional<int64_t> entry;
  std::string path;  // the entry's path, empty for the diskette
  std::string member, origin, text;
};

// The contents of a recorded image (no path) or file, for matching against known ones.
struct RecordedContent {
  int64_t diskette = 0;
  std::string path;  // empty for the diskette's image
  uint64_t size = 0;
  std::string crc32, sha1;
};

// What a query knows of the paths it asks for, so that SQLite passes over the others without
// reading them out: a path wanted begins with one of `folders` and has one of `shapes`
// (either list empty: any). Texts of printable ASCII, their letters in either case. Only a
// narrowing: the EntryTest still decides on every entry it lets through.
struct PathShape {
  std::string prefix, suffix;  // the path begins with `prefix` and ends with `suffix`
};
struct PathNarrowing {
  std::vector<std::string> folders;
  std::vector<PathShape> shapes;
};

class CatalogReader {
 public:
  // Begins the read transaction; it ends with the reader.
  explicit CatalogReader(SqliteDb& db);
  ~CatalogReader();
  CatalogReader(const CatalogReader&) = delete;
  CatalogReader& operator=(const CatalogReader&) = delete;

  // Every recorded diskette, in the order they were recorded; their `files` are not counted.
  // Without `facts`, only their ids and DiskIds.
  std::vector<RecordedDiskette> Diskettes(bool facts = true);
  // The number of file entries of each diskette, by its id.
  std::map<int64_t, long long> FileCounts();
  // The entries of diskette `id` in the order of the diskette; the entry given is valid
  // during the call.
  void ForEachEntry(int64_t id, const std::function<void(const RecordedEntry&)>& take);
  // What a query asks of an entry by its path, date, size and whether it is a directory;
  // tested inside SQLite, so that only the entries wanted are read out.
  using EntryTest = std::function<bool(std::string_view path, std::string_view modified,
                                       uint64_t size, bool directory)>;
  // The entries of every diskette that pass `wanted`, in the order of the diskettes' records
  // and of each one's entries; the entry given is valid during the call. `narrowing` spares
  // the test, and reading, of the entries it rules out (through the index of the paths
  // where it fixes their beginning).
  void ForEachEntryWhere(const EntryTest& wanted, const PathNarrowing& narrowing,
                         const std::function<void(const RecordedEntry&)>& take);
  // The files of one or more bytes whose SHA-1 is found on two diskettes or more, those of
  // one SHA-1 together, each group's copies in the order of their diskettes. Directories
  // have no contents and are never among them.
  void ForEachSharedContent(const std::function<void(const RecordedEntry&)>& take);
  // Every image and every file with its checksums, the diskettes in the order recorded, each
  // one's image before its files.
  void ForEachContent(const std::function<void(const RecordedContent&)>& take);
  // The archives of diskette `id` in the order of the diskette, and their members in the
  // order of each archive.
  std::vector<RecordedArchive> Archives(int64_t id);
  void ForEachMember(int64_t id, const std::function<void(const RecordedMember&)>& take);
  // The descriptions of diskette `id`, in the order of its entries (the diskette's first).
  std::vector<RecordedDescription> Descriptions(int64_t id);
  // The descriptions of every diskette holding all of `words` (full-text search; each word
  // matched as a word or the start of one, in any case), in the order of their diskettes.
  std::vector<RecordedDescription> DescriptionsWith(const std::vector<std::string>& words);

 private:
  SqliteDb& db_;
  bool descriptions_;  // the database holds a description
  Statement entries_;
  RecordedEntry entry_;
};

// "RHSDA": the letters of the attributes set, in that order ("" for none).
std::string AttributeLetters(int attributes);

}  // namespace dz
