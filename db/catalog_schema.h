// The catalogue database, DIZORUZ.DB in the working directory: its schema, the version it
// carries (PRAGMA user_version) and the migrations that bring an older file up to date. A
// file of a newer schema, or one that is no catalogue database, is refused and left alone.
//
//   diskette(id, disk_id UNIQUE, source, kind, image_size, image_crc32, image_md5,
//            image_sha1, file_system, label, serial, free_bytes, total_bytes, recorded)
//   entry(diskette -> diskette.id, seq, path, name, extension, directory, size, modified,
//         attributes, crc32, md5, sha1)   -- seq: the order of the entries on the diskette
//   archive(diskette, entry -> entry.seq, format, damage)   -- damage: why, NULL when sound
//   member(diskette, entry, seq, path, directory, size, packed, modified, crc32)
//         -- path inside the archive, "INNER.ZIP!README.TXT" for an archive inside it
//   description(id, diskette, entry, member, origin, text)  -- entry NULL: the diskette;
//         member NULL: the entry itself; origin FILE_ID.DIZ, DESCRIPT.ION or comment
//   description_text: the full-text index (FTS5) of description.text
//   entry_path: an index of entry.path in either case
#pragma once

#include <memory>
#include <string>

#include "db/sqlite.h"
#include "hostfiles/dos_files.h"

namespace dz {

// The name the database gets in a catalogue folder (an existing one is found in any case).
inline constexpr const char* kCatalogDbName = "DIZORUZ.DB";
// The schema this program writes and reads.
inline constexpr int kCatalogSchemaVersion = 3;

// The database of the catalogue in `folder`: the file named DIZORUZ.DB there in any case,
// or that name for a new one.
std::string CatalogDbPath(const DosFiles& folder);

// Opens the database at `path` for recording, creating it when missing and migrating an
// older schema. Throws DbError: "... has schema version 3, newer than the 1 this program
// knows" for a newer file, "... is no DIZORUZ catalogue database" for any other.
std::unique_ptr<SqliteDb> OpenCatalogForWriting(const std::string& path);

// Whether `error` is the refusal of a file of a newer schema (its data may well be sound).
bool RefusedAsNewer(const DbError& error);

// Opens it for reading only: nothing when there is no file or nothing was ever recorded in
// it. A file of an older schema is migrated first; one of schema 2 that cannot be (a
// read-only file) is read as it is. Throws DbError as above.
std::unique_ptr<SqliteDb> OpenCatalogForReading(const std::string& path);

}  // namespace dz
