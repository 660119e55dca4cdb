#include "db/catalog_schema.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <iterator>
#include <string_view>

namespace dz {
namespace {

// Marks the file as ours ("DZRZ"), so that another program's database is never migrated.
constexpr int64_t kApplicationId = 0x445A525A;

// kMigrations[n] takes the schema from version n to n + 1. A migration once released is
// never changed; a new schema adds one at the end.
constexpr std::string_view kMigrations[] = {
    R"(CREATE TABLE diskette(
         id INTEGER PRIMARY KEY,
         disk_id TEXT NOT NULL UNIQUE,
         source TEXT NOT NULL,
         kind TEXT NOT NULL CHECK (kind IN ('folder', 'image', 'device')),
         image_size INTEGER,
         image_crc32 INTEGER,
         image_md5 BLOB,
         image_sha1 BLOB,
         file_system TEXT NOT NULL,
         label TEXT,
         serial INTEGER,
         free_bytes INTEGER NOT NULL,
         total_bytes INTEGER NOT NULL,
         recorded TEXT NOT NULL);
       CREATE TABLE entry(
         diskette INTEGER NOT NULL REFERENCES diskette(id) ON DELETE CASCADE,
         seq INTEGER NOT NULL,
         path TEXT NOT NULL,
         name TEXT NOT NULL,
         extension TEXT NOT NULL,
         directory INTEGER NOT NULL,
         size INTEGER NOT NULL,
         modified TEXT NOT NULL,
         attributes INTEGER NOT NULL,
         crc32 INTEGER,
         md5 BLOB,
         sha1 BLOB,
         PRIMARY KEY (diskette, seq)) WITHOUT ROWID;
       CREATE INDEX entry_sha1 ON entry(sha1) WHERE sha1 IS NOT NULL;)",
    R"(CREATE TABLE archive(
         diskette INTEGER NOT NULL REFERENCES diskette(id) ON DELETE CASCADE,
         entry INTEGER NOT NULL,
         format TEXT NOT NULL,
         damage TEXT,
         PRIMARY KEY (diskette, entry)) WITHOUT ROWID;
       CREATE TABLE member(
         diskette INTEGER NOT NULL REFERENCES diskette(id) ON DELETE CASCADE,
         entry INTEGER NOT NULL,
         seq INTEGER NOT NULL,
         path TEXT NOT NULL,
         directory INTEGER NOT NULL,
         size INTEGER NOT NULL,
         packed INTEGER,
         modified TEXT,
         crc32 INTEGER,
         PRIMARY KEY (diskette, entry, seq)) WITHOUT ROWID;
       CREATE TABLE description(
         id INTEGER PRIMARY KEY,
         diskette INTEGER NOT NULL REFERENCES diskette(id) ON DELETE CASCADE,
         entry INTEGER,
         member TEXT,
         origin TEXT NOT NULL CHECK (origin IN ('FILE_ID.DIZ', 'DESCRIPT.ION', 'comment')),
         text TEXT NOT NULL);
       CREATE INDEX description_diskette ON description(diskette, entry);
       CREATE VIRTUAL TABLE description_text USING fts5(
         text, content = 'description', content_rowid = 'id');
       CREATE TRIGGER description_added AFTER INSERT ON description BEGIN
         INSERT INTO description_text(rowid, text) VALUES (new.id, new.text);
       END;
       CREATE TRIGGER description_removed AFTER DELETE ON description BEGIN
         INSERT INTO description_text(description_text, rowid, text)
           VALUES ('delete', old.id, old.text);
       END;)",
    // The paths in the order of their letters in either case, for the queries that know how
    // the paths they want begin ('UTILS\*.EXE', --path): the index holds each entry's key.
    R"(CREATE INDEX IF NOT EXISTS entry_path ON entry(path COLLATE NOCASE);)",
};
// The oldest schema the reads take as it is, when a file cannot be migrated (read-only):
// what came after it only speeds them up.
constexpr int64_t kOldestReadable = 2;
static_assert(std::size(kMigrations) == kCatalogSchemaVersion);

void Prepare(SqliteDb& db) {
  db.Exec("PRAGMA foreign_keys = ON");
  db.Exec("PRAGMA journal_mode = DELETE");
}

// The version of an existing file, after checking that it is a catalogue database.
int64_t CheckedVersion(SqliteDb& db) {
  const int64_t version = db.Integer("PRAGMA user_version");
  const int64_t application = db.Integer("PRAGMA application_id");
  const bool empty = db.Integer("SELECT count(*) FROM sqlite_master") == 0;
  if (application != kApplicationId && !(application == 0 && version == 0 && empty)) {
    throw DbError(db.path() + " is no DIZORUZ catalogue database; left as it is", SQLITE_NOTADB);
  }
  if (version > kCatalogSchemaVersion) {
    throw DbError(db.path() + " has schema version " + std::to_string(version) +
                      ", newer than the " + std::to_string(kCatalogSchemaVersion) +
                      " this program knows: it was written by a newer DIZORUZ; left as it is",
                  SQLITE_MISMATCH);
  }
  return version;
}

void Migrate(SqliteDb& db) {
  Transaction transaction(db);
  // Read again under the write lock: another program may have migrated meanwhile.
  for (int64_t version = CheckedVersion(db); version < kCatalogSchemaVersion; ++version) {
    db.Exec(kMigrations[version]);
    db.Exec("PRAGMA user_version = " + std::to_string(version + 1));
  }
  db.Exec("PRAGMA application_id = " + std::to_string(kApplicationId));
  transaction.Commit();
}

}  // namespace

bool RefusedAsNewer(const DbError& error) { return error.code() == SQLITE_MISMATCH; }

std::string CatalogDbPath(const DosFiles& folder) { return folder.HostPath(kCatalogDbName); }

std::unique_ptr<SqliteDb> OpenCatalogForWriting(const std::string& path) {
  auto db = std::make_unique<SqliteDb>(path, SqliteDb::Mode::kReadWriteCreate, 10000);
  Prepare(*db);
  if (CheckedVersion(*db) < kCatalogSchemaVersion) Migrate(*db);
  return db;
}

std::unique_ptr<SqliteDb> OpenCatalogForReading(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return nullptr;
  const auto open = [&] {
    auto db = std::make_unique<SqliteDb>(path, SqliteDb::Mode::kReadOnly);
    // A query passes over much of the file: read through the page cache, not into copies.
    db->Exec("PRAGMA mmap_size = 1073741824");
    return db;
  };
  auto db = open();
  const int64_t version = CheckedVersion(*db);
  if (version == 0) return nullptr;  // made but never written: nothing recorded yet
  if (version < kCatalogSchemaVersion) {
    db.reset();
    try {
      OpenCatalogForWriting(path);
    } catch (const DbError&) {
      if (version < kOldestReadable) throw;
    }
    db = open();
    CheckedVersion(*db);
  }
  return db;
}

}  // namespace dz
