// A catalogue database of schema 2, as the program before the index of the paths wrote it, is
// brought to the current schema in place when a query opens it: its diskettes kept row for
// row, the index built and used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/catalog_reads.h"
#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "tests/db/db_fixture.h"
#include "tests/robustness/small_disk.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::MemoryVolume;
using testing::Rows;
using testing::SmallDisk;

// A database of schema 2 at `path`: all of the current one but the index of the paths.
std::vector<std::string> MakeSchema2(const std::string& path) {
  auto db = OpenCatalogForWriting(path);
  MemoryVolume one(120, 10), two(30, 20);
  RecordVolume(*db, "DSK100- 1", one, "2026-01-01 00:00:00");
  RecordVolume(*db, "DSK100- 2", two, "2026-01-02 00:00:00");
  db->Exec("DROP INDEX entry_path; PRAGMA user_version = 2");
  return Rows(*db, "SELECT * FROM entry ORDER BY diskette, seq");
}

TEST(CatalogMigration, ASchema2FileGainsThePathIndexInPlace) {
  TempDir dir;
  const std::string path = dir.PathOf(kCatalogDbName);
  const std::vector<std::string> before = MakeSchema2(path);
  auto db = OpenCatalogForReading(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Integer("PRAGMA user_version"), kCatalogSchemaVersion);
  EXPECT_EQ(Rows(*db, "SELECT * FROM entry ORDER BY diskette, seq"), before);
  EXPECT_EQ(Rows(*db, "SELECT count(*) FROM diskette"), std::vector<std::string>{"2"});
  EXPECT_EQ(Rows(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  const std::vector<std::string> plan =
      Rows(*db,
           "EXPLAIN QUERY PLAN SELECT diskette, seq FROM entry WHERE path >= 'd1' COLLATE NOCASE "
           "AND path < 'd2' COLLATE NOCASE");
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_NE(plan[0].find("entry_path"), std::string::npos) << plan[0];
  // Opened again, it is taken as it is.
  db.reset();
  EXPECT_EQ(OpenCatalogForWriting(path)->Integer("PRAGMA user_version"), kCatalogSchemaVersion);
}

// On a disk that cannot be written it cannot be migrated: it is read as it is, the queries
// that would use the index reading the entries without it.
TEST(CatalogMigration, ASchema2FileOnAReadOnlyDiskIsReadAsItIs) {
  TempDir dir;
  SmallDisk disk(dir.PathOf("disk"), 4096);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount a small disk here";
  }
  const std::string path = dir.PathOf("disk/" + std::string(kCatalogDbName));
  MakeSchema2(path);
  const std::string bytes = ReadWholeFile(path);
  ASSERT_TRUE(disk.MakeReadOnly());
  auto db = OpenCatalogForReading(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Integer("PRAGMA user_version"), 2);
  CatalogReader reader(*db);
  EXPECT_EQ(reader.Diskettes().size(), 2u);
  std::vector<std::string> found;
  reader.ForEachEntryWhere([](std::string_view, std::string_view, uint64_t, bool) { return true; },
                           PathNarrowing{{"D2\\"}, {}},
                           [&](const RecordedEntry& e) { found.push_back(e.path); });
  EXPECT_EQ(found.size(), 20u);  // files 100 to 119 of the first diskette; the second has no D2
  EXPECT_EQ(ReadWholeFile(path), bytes);
}

}  // namespace
}  // namespace dz
