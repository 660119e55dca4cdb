// The catalogue database as the indexing run fills it: a folder's whole tree with its
// checksums, a DiskId recorded again, schemas it must refuse, failures it keeps to itself,
// and kills in the middle of a diskette's transaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "db/diskette_recording.h"
#include "drives/directory_drive.h"
#include "tests/db/db_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::MemoryVolume;
using testing::Rows;
using testing::RunShell;

std::string Sha1Of(const std::string& path) {
  const std::string out = RunShell("sha1sum '" + path + "'");
  return out.substr(0, 40);
}

TEST(CatalogRecording, FolderDriveGivesItsWholeTreeWithChecksums) {
  TempDir dir;
  const std::string disk = dir.PathOf("disk");
  std::filesystem::create_directories(disk + "/utils/Deep Folder");
  WriteWholeFile(disk + "/README.TXT", "hello\n");
  WriteWholeFile(disk + "/utils/pkzip.exe", std::string(3000, '\x7f'));
  WriteWholeFile(disk + "/utils/Deep Folder/notes.text", "x");
  WriteWholeFile(disk + "/utils/.hidden", "left out as DIR leaves it out");
  chmod((disk + "/utils/pkzip.exe").c_str(), 0444);
  // A link back to the top is entered once, not for ever.
  std::filesystem::create_directory_symlink(disk, disk + "/utils/loop");

  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
  DirectoryDrive drive(disk);
  recorder.DisketteListed("DSK100- 1", drive);
  EXPECT_TRUE(recorder.Problems().empty()) << recorder.Problems().front();

  auto db = OpenCatalogForReading(dir.PathOf("DIZORUZ.DB"));
  ASSERT_TRUE(db);
  EXPECT_EQ(Rows(*db, "SELECT disk_id, source, kind, file_system, image_sha1 FROM diskette"),
            std::vector<std::string>{"DSK100- 1|" + disk + "|folder|folder|-"});
  const std::vector<std::string> entries =
      Rows(*db,
           "SELECT path, name, extension, directory, size, attributes, lower(hex(sha1)) FROM "
           "entry ORDER BY seq");
  const std::vector<std::string> expected = {
      "README.TXT|README|TXT|0|6|32|" + Sha1Of(disk + "/README.TXT"),
      "UTILS|UTILS||1|0|16|",
      "UTILS\\DEEPFO~1|DEEPFO~1||1|0|16|",
      "UTILS\\DEEPFO~1\\NOTES~1.TEX|NOTES~1|TEX|0|1|32|" +
          Sha1Of(disk + "/utils/Deep Folder/notes.text"),
      "UTILS\\LOOP|LOOP||1|0|16|",
      "UTILS\\PKZIP.EXE|PKZIP|EXE|0|3000|33|" + Sha1Of(disk + "/utils/pkzip.exe"),
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(Rows(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// A folder given for drive A: that holds far more than a diskette (5 GiB here, in a sparse
// file) is neither walked through nor hashed; the diskette is said not recorded.
TEST(CatalogRecording, AFolderFarLargerThanADisketteIsNotRecorded) {
  TempDir dir;
  std::filesystem::create_directories(dir.PathOf("disk"));
  dir.Write("disk/BIG.DAT", "");
  std::filesystem::resize_file(dir.PathOf("disk/BIG.DAT"), uint64_t{5} << 30);
  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
  DirectoryDrive drive(dir.PathOf("disk"));
  recorder.DisketteListed("DSK100- 1", drive);
  ASSERT_EQ(recorder.Problems().size(), 1u);
  EXPECT_NE(recorder.Problems()[0].find("far more than a diskette holds"), std::string::npos)
      << recorder.Problems()[0];
  EXPECT_FALSE(OpenCatalogForReading(dir.PathOf("DIZORUZ.DB")));
}

TEST(CatalogRecording, ADiskIdGivenAgainReplacesItsRecord) {
  TempDir dir;
  auto db = OpenCatalogForWriting(dir.PathOf("DIZORUZ.DB"));
  MemoryVolume big(120, 10), small(3, 10);
  EXPECT_FALSE(RecordVolume(*db, "DSK100- 1", big, "2026-01-01 00:00:00").replaced);
  EXPECT_FALSE(RecordVolume(*db, "DSK100- 2", big, "2026-01-01 00:00:00").replaced);
  const RecordOutcome again = RecordVolume(*db, "DSK100- 1", small, "2026-01-02 00:00:00");
  EXPECT_TRUE(again.replaced);
  EXPECT_EQ(again.files, 3);
  EXPECT_EQ(Rows(*db,
                 "SELECT disk_id, count(entry.seq), recorded FROM diskette JOIN entry ON "
                 "entry.diskette = diskette.id GROUP BY disk_id ORDER BY disk_id"),
            (std::vector<std::string>{"DSK100- 1|4|2026-01-02 00:00:00",
                                      "DSK100- 2|123|2026-01-01 00:00:00"}));
}

// Files the program must not take as its own: each is refused with its reason and left
// byte for byte as it was.
TEST(CatalogSchema, RefusesANewerSchemaAndForeignFiles) {
  struct Case {
    const char* what;
    const char* sql;  // run on a fresh SQLite file; none: the file holds `bytes`
    const char* bytes;
    const char* message;
  };
  const Case cases[] = {
      {"newer schema", "PRAGMA application_id = 1146770010; PRAGMA user_version = 7", nullptr,
       "has schema version 7, newer than the 3 this program knows"},
      {"another program's database", "CREATE TABLE notes(t TEXT)", nullptr,
       "is no DIZORUZ catalogue database"},
      {"not a database", nullptr, "DIZORUZ.DB is a text file here\n", "not a database"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.PathOf("DIZORUZ.DB");
    if (c.sql != nullptr) {
      SqliteDb(path, SqliteDb::Mode::kReadWriteCreate).Exec(c.sql);
    } else {
      dir.Write("DIZORUZ.DB", c.bytes);
    }
    const std::string before = dir.Read("DIZORUZ.DB");
    for (const bool writing : {true, false}) {
      try {
        if (writing) {
          OpenCatalogForWriting(path);
        } else {
          OpenCatalogForReading(path);
        }
        ADD_FAILURE() << c.what << " was opened";
      } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
            << c.what << ": " << error.what();
      }
    }
    EXPECT_EQ(dir.Read("DIZORUZ.DB"), before) << c.what;
  }
}

TEST(CatalogRecorder, KeepsAFailureToItselfAndRecordsTheNextDiskette) {
  TempDir dir;
  std::filesystem::create_directories(dir.PathOf("disk"));
  dir.Write("disk/GAME.EXE", "game");
  DirectoryDrive drive(dir.PathOf("disk"));
  DirectoryDrive missing(dir.PathOf("gone"));
  // A database in a folder that is not there cannot be opened.
  CatalogRecorder nowhere(dir.PathOf("none/DIZORUZ.DB"));
  nowhere.DisketteListed("DSK100- 1", drive);
  ASSERT_EQ(nowhere.Problems().size(), 1u);
  EXPECT_NE(nowhere.Problems()[0].find("DSK100- 1 not recorded: "), std::string::npos);

  CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
  recorder.DisketteListed("DSK100- 1", missing);  // the folder went away meanwhile
  recorder.DisketteListed("DSK100- 2", drive);
  ASSERT_EQ(recorder.Problems().size(), 1u);
  EXPECT_NE(recorder.Problems()[0].find("DSK100- 1 not recorded: "), std::string::npos);
  auto db = OpenCatalogForReading(dir.PathOf("DIZORUZ.DB"));
  EXPECT_EQ(Rows(*db, "SELECT disk_id FROM diskette"), std::vector<std::string>{"DSK100- 2"});
}

// Where the child stops to be killed: inside the transaction of diskette number `diskette`
// (from 0), after `steps` progress calls of that transaction, having told the parent
// through `fd`. The entry table has no rowids, so the diskette rows are what is counted.
struct KillPoint {
  int fd = -1;
  int diskette = 0;
  int steps = 0;
  int diskettes_begun = 0;
};

void CountDiskette(void* data, int, const char*, const char* table, sqlite3_int64) {
  if (std::string_view(table) == "diskette") ++static_cast<KillPoint*>(data)->diskettes_begun;
}

int StopAtKillPoint(void* data) {
  auto* point = static_cast<KillPoint*>(data);
  // Past the diskette, stop at once: the count of diskettes then tells what went wrong.
  const bool past = point->diskettes_begun > point->diskette + 1;
  if (past || (point->diskettes_begun == point->diskette + 1 && --point->steps == 0)) {
    const char ready = 'k';
    if (write(point->fd, &ready, 1) != 1) _exit(3);
    for (;;) pause();
  }
  return 0;
}

// A child records diskette after diskette of 2,040 entries (2,000 files in 40 folders) and is
// killed in the middle of each round's diskette, at a different point each time: every diskette in
// the file is whole, the diskettes before the killed one are all there, and the file is sound.
TEST(CatalogRecording, KilledDuringATransactionLeavesWholeDiskettesOnly) {
  TempDir dir;
  const std::string path = dir.PathOf("DIZORUZ.DB");
  OpenCatalogForWriting(path);
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      auto db = OpenCatalogForWriting(path);
      KillPoint point{ready[1], round, 20 + 150 * round};
      sqlite3_update_hook(db->handle(), CountDiskette, &point);
      sqlite3_progress_handler(db->handle(), 100, StopAtKillPoint, &point);
      MemoryVolume volume(2000, 64);
      for (int n = 0;; ++n) {
        RecordVolume(*db, "DSK" + std::to_string(round) + "- " + std::to_string(n), volume,
                     "2026-01-01 00:00:00");
      }
    }
    close(ready[1]);
    char signal_byte = 0;
    const bool stopped = read(ready[0], &signal_byte, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << "round " << round << ": the child ended before its kill point";
    EXPECT_TRUE(std::filesystem::exists(path + "-journal")) << "round " << round;
    auto db = OpenCatalogForWriting(path);  // rolls back what the child left half-done
    EXPECT_EQ(Rows(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(Rows(*db,
                   "SELECT count(*) FROM diskette WHERE (SELECT count(*) FROM entry WHERE "
                   "entry.diskette = diskette.id) <> 2040"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(db->Integer("SELECT count(*) FROM diskette WHERE disk_id LIKE 'DSK" +
                          std::to_string(round) + "-%'"),
              round)
        << "round " << round;
  }
}

}  // namespace
}  // namespace dz
