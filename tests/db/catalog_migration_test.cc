// A catalogue database of schema 2, as the program before the index of the paths wrote it, is
// brought to the current schema in place when a query opens it: its diskettes kept row for
// row, the index built and used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "tests/db/db_fixture.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::MemoryVolume;
using testing::Rows;

TEST(CatalogMigration, ASchema2FileGainsThePathIndexInPlace) {
  TempDir dir;
  const std::string path = dir.PathOf(kCatalogDbName);
  std::vector<std::string> before;
  {
    auto db = OpenCatalogForWriting(path);
    MemoryVolume one(120, 10), two(30, 20);
    RecordVolume(*db, "DSK100- 1", one, "2026-01-01 00:00:00");
    RecordVolume(*db, "DSK100- 2", two, "2026-01-02 00:00:00");
    before = Rows(*db, "SELECT * FROM entry ORDER BY diskette, seq");
    // What schema 2 was: all of this but the index.
    db->Exec("DROP INDEX entry_path; PRAGMA user_version = 2");
  }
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

}  // namespace
}  // namespace dz
