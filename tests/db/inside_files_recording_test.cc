// A folder diskette with archives made by zip and arj, a loose FILE_ID.DIZ and DESCRIPT.ION,
// recorded in the catalogue database: the members, the descriptions attached to what they
// describe, the full-text search over them; and a database of the first schema migrated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/catalog_reads.h"
#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "drives/directory_drive.h"
#include "tests/db/db_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::RunShell;

// Each test gets a fresh folder to serve as the diskette. SetUp fills it through Put and Run, and
// Record writes it to a database beside the folder, so the database is never part of what is
// recorded.
class InsideFilesRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = std::filesystem::path(temp_.Path()) / "disk";
    // GAMES has to exist before zip and arj run, since they write their archives into it.
    std::filesystem::create_directories(disk_ / "GAMES");
    Put("WORK/README.TXT", "Read me\r\n");
    // The byte 0x82 is an e with an acute accent in the DOS code page 437. The literal is split
    // after it because the "d" that follows is a hex digit and would be read as part of the
    // escape.
    Put("WORK/FILE_ID.DIZ",
        "Tetris clone, \x82"
        "dition 2\r\n");
    // Running inside WORK stores the members under their bare names, without a folder.
    Run("cd WORK && zip -q ../GAMES/TETRIS.ZIP README.TXT FILE_ID.DIZ");
    Run("cd WORK && arj a ../GAMES/PACMAN.ARJ README.TXT");
    // One name is bare and the other quoted, so both ways of writing it in DESCRIPT.ION are
    // covered.
    Put("GAMES/DESCRIPT.ION", "PACMAN.ARJ Yellow dots eater\r\n\"TETRIS.ZIP\" Falling blocks\r\n");
    Put("FILE_ID.DIZ", "Games collection volume 3\r\n");
    // It begins with the signature of a ZIP member but has no valid archive behind it.
    Put("BROKEN.ZIP", "PK\x03\x04 not really");
    // With WORK gone, README.TXT and the Tetris FILE_ID.DIZ are found only inside the archives.
    std::filesystem::remove_all(disk_ / "WORK");
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((disk_ / name).parent_path());
    WriteWholeFile((disk_ / name).string(), bytes);
  }
  void Run(const std::string& command) {
    int status = 0;
    RunShell("cd '" + disk_.string() + "' && " + command + " >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << command;
  }
  // Every call uses the same database and DiskId, so a second call records the diskette again. The
  // connection is closed on return, before the caller opens the path for reading.
  std::string Record() {
    const std::string db_path = temp_.Path() + "/DIZORUZ.DB";
    auto db = OpenCatalogForWriting(db_path);
    DirectoryDrive drive(disk_.string());
    std::string problem;
    auto volume = drive.OpenVolume(problem);
    EXPECT_TRUE(volume) << problem;
    RecordVolume(*db, "DSK100- 1", *volume, "2026-12-24 20:00:00");
    return db_path;
  }

  TempDir temp_;
  std::filesystem::path disk_;
};

TEST_F(InsideFilesRecording, MembersAndDescriptionsAreRecordedAndSearchable) {
  auto db = OpenCatalogForReading(Record());
  ASSERT_TRUE(db);
  CatalogReader reader(*db);
  const int64_t id = reader.Diskettes().at(0).id;

  std::vector<std::string> archives;
  for (const RecordedArchive& a : reader.Archives(id)) {
    archives.push_back(a.path + " " + a.format + (a.damage.empty() ? "" : " damaged"));
  }
  // The damaged archive is still listed, though no members are expected from it below.
  EXPECT_EQ(archives, (std::vector<std::string>{"BROKEN.ZIP ZIP damaged", "GAMES\\PACMAN.ARJ ARJ",
                                                "GAMES\\TETRIS.ZIP ZIP"}));
  // The members of an archive are expected in the order they were put in: README.TXT before
  // FILE_ID.DIZ. The sizes include the line end, so "Read me" is 7 + 2 = 9 bytes.
  std::vector<std::string> members;
  reader.ForEachMember(id, [&](const RecordedMember& m) {
    members.push_back(m.archive + "!" + m.path + " " + std::to_string(m.size) + " " + m.crc32);
  });
  // The CRC of "Read me\r\n" as zip and arj each wrote it.
  EXPECT_EQ(members, (std::vector<std::string>{"GAMES\\PACMAN.ARJ!README.TXT 9 8fe847de",
                                               "GAMES\\TETRIS.ZIP!README.TXT 9 8fe847de",
                                               "GAMES\\TETRIS.ZIP!FILE_ID.DIZ 25 6b5624f2"}));

  std::vector<std::string> descriptions;
  for (const RecordedDescription& d : reader.Descriptions(id)) {
    descriptions.push_back((d.path.empty() ? "(diskette)" : d.path) + " " + d.origin + ": " +
                           d.text);
  }
  // The text is UTF-8 by now, 0x82 having become C3 A9, and the line ends are gone. TETRIS.ZIP has
  // two descriptions, one from each origin.
  EXPECT_EQ(descriptions,
            (std::vector<std::string>{"(diskette) FILE_ID.DIZ: Games collection volume 3",
                                      "GAMES\\PACMAN.ARJ DESCRIPT.ION: Yellow dots eater",
                                      "GAMES\\TETRIS.ZIP DESCRIPT.ION: Falling blocks",
                                      "GAMES\\TETRIS.ZIP FILE_ID.DIZ: Tetris clone, \xC3\xA9"
                                      "dition 2"}));

  auto paths_with = [&](std::vector<std::string> words) {
    std::vector<std::string> paths;
    for (const RecordedDescription& d : reader.DescriptionsWith(words)) paths.push_back(d.path);
    return paths;
  };
  EXPECT_EQ(paths_with({"falling"}), (std::vector<std::string>{"GAMES\\TETRIS.ZIP"}));
  // Case is ignored and the start of a word is enough. Both words must be in one description, so
  // the path comes once although TETRIS.ZIP has two.
  EXPECT_EQ(paths_with({"TETRIS",
                        "\xC3\xA9"
                        "dit"}),
            (std::vector<std::string>{"GAMES\\TETRIS.ZIP"}));
  // Each word occurs, but in the descriptions of different archives, so nothing matches.
  EXPECT_EQ(paths_with({"dots", "blocks"}), (std::vector<std::string>{}));
  // Quotes, OR and the star are search syntax in SQLite's full-text queries; here they must count
  // as plain text and raise no error.
  EXPECT_EQ(paths_with({"\"quoted\" OR *"}), (std::vector<std::string>{}));
}

TEST_F(InsideFilesRecording, RecordingAgainReplacesAndTheFirstSchemaIsMigrated) {
  const std::string db_path = temp_.Path() + "/DIZORUZ.DB";
  {
    // A database as the first schema made it, with one diskette in it.
    SqliteDb old(db_path, SqliteDb::Mode::kReadWriteCreate);
    // Only the application id is set. The tables come from OpenCatalogForWriting below, once this
    // connection is closed.
    old.Exec("PRAGMA application_id = 1146770010");
  }
  {
    auto db = OpenCatalogForWriting(db_path);
    // Takes away the tables and triggers for archives and descriptions and sets the version back
    // to 1, so that the next opening has to migrate.
    db->Exec(
        "DROP TRIGGER description_added; DROP TRIGGER description_removed;"
        "DROP TABLE description_text; DROP TABLE description; DROP TABLE member;"
        "DROP TABLE archive; PRAGMA user_version = 1");
    db->Exec(
        "INSERT INTO diskette(disk_id, source, kind, file_system, free_bytes, total_bytes, "
        "recorded) VALUES ('OLD', 'x', 'folder', 'folder', 0, 0, 'then')");
  }
  // The first call migrates the database and records the diskette; the second must replace that
  // record.
  Record();
  Record();
  auto db = OpenCatalogForReading(db_path);
  EXPECT_EQ(db->Integer("PRAGMA user_version"), kCatalogSchemaVersion);
  // The old row has survived the migration, and DSK100- 1 is there once, not twice.
  EXPECT_EQ(testing::Rows(*db, "SELECT disk_id FROM diskette ORDER BY id"),
            (std::vector<std::string>{"OLD", "DSK100- 1"}));
  EXPECT_EQ(db->Integer("SELECT count(*) FROM archive"), 3);
  EXPECT_EQ(db->Integer("SELECT count(*) FROM description"), 4);
  // The full-text table is asked directly: a row left over from the replaced record would make
  // this 2.
  EXPECT_EQ(db->Integer("SELECT count(*) FROM description_text WHERE description_text MATCH "
                        "'falling'"),
            1);
  EXPECT_EQ(testing::Rows(*db, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
}

}  // namespace
}  // namespace dz
