// An indexing run with the catalogue database as a user meets it: the real binary run
// headless on a folder with subfolders. The DOS files and the screens are the same whether
// the database is written, cannot be written, or is refused; only standard error differs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/catalog_schema.h"
#include "tests/db/db_fixture.h"
#include "tests/support/scenario.h"

namespace dz {
namespace {

using testing::Rows;
using testing::Scenario;

const std::string kIndexTwoDiskettes =
    "key Enter\n"
    "wait \"Press Function Key\"\n"
    "key F1\n"
    "wait \"Do you want to print labels (Y or N )\"\n"
    "type \"n\"\n"
    "wait \"When Ready\"\n"
    "type \" \"\n"
    "wait \"GAME\"\n"
    "type \"1\\rGames\\r2\\rTools\\r\"\n"
    "wait \"DO ANOTHER (Y or N) \"\n"
    "type \"y\\r\"\n"
    "wait \"When Ready\"\n"
    "type \" \"\n"
    "wait \"GAME\"\n"
    "type \"1\\r2\\r\"\n"
    "wait \"DO ANOTHER (Y or N) \"\n"
    "type \"n\\r\"\n"
    "wait \"Press Function Key\"\n"
    "key Esc\n";

struct Outcome {
  int status = -1;
  std::string screen, filtyps, disk1, disk2, temp, stderr_text;
};

// One run on a diskette of GAME.EXE and UTILS\ holding two files; `prepare` sets up the
// working directory first.
template <class Prepare>
Outcome IndexWith(Scenario& s, Prepare prepare) {
  s.PutOnDiskette("GAME.EXE", 5000);
  std::filesystem::create_directories(s.diskette / "UTILS" / "OLD");
  WriteWholeFile((s.diskette / "UTILS" / "PKZIP.EXE").string(), std::string(4000, 'p'));
  WriteWholeFile((s.diskette / "UTILS" / "OLD" / "PKZIP.EXE").string(), std::string(3000, 'o'));
  for (const auto& name :
       {"UTILS/OLD/PKZIP.EXE", "UTILS/PKZIP.EXE", "UTILS/OLD", "UTILS", "GAME.EXE"}) {
    std::filesystem::last_write_time(
        s.diskette / name, std::filesystem::file_time_type::clock::now() - std::chrono::hours(9));
  }
  prepare(s);
  Outcome out;
  out.status = s.Run(kIndexTwoDiskettes).status;
  out.screen = s.ReadFile((s.root / "last-screen.txt").string());
  out.filtyps = s.ReadWorkFile("FILTYPS.DAT");
  out.disk1 = s.ReadWorkFile("DISK1.IDX");
  out.disk2 = s.ReadWorkFile("DISK2.IDX");
  out.temp = s.ReadWorkFile("TEMP.FIL");
  out.stderr_text = s.ReadFile((s.root / "stderr.txt").string());
  return out;
}

TEST(RecordingScenario, TheDosFilesAreTheSameWithOrWithoutTheDatabase) {
  Scenario written;
  const Outcome good = IndexWith(written, [](Scenario&) {});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.stderr_text, "");
  {
    auto db = OpenCatalogForReading((written.work / "DIZORUZ.DB").string());
    ASSERT_TRUE(db);
    EXPECT_EQ(Rows(*db,
                   "SELECT disk_id, path, size FROM diskette JOIN entry ON entry.diskette = "
                   "diskette.id WHERE directory = 0 ORDER BY disk_id, seq"),
              (std::vector<std::string>{
                  "DSK100- 1|GAME.EXE|5000", "DSK100- 1|UTILS\\OLD\\PKZIP.EXE|3000",
                  "DSK100- 1|UTILS\\PKZIP.EXE|4000", "DSK100- 2|GAME.EXE|5000",
                  "DSK100- 2|UTILS\\OLD\\PKZIP.EXE|3000", "DSK100- 2|UTILS\\PKZIP.EXE|4000"}));
  }

  struct Case {
    const char* what;
    void (*prepare)(Scenario&);
    const char* said;
  };
  const Case cases[] = {
      // A folder where the file should be: nothing can open it, whoever runs the program.
      {"cannot be written",
       [](Scenario& s) { std::filesystem::create_directories(s.work / "DIZORUZ.DB"); },
       "unable to open database file"},
      {"newer schema",
       [](Scenario& s) {
         SqliteDb((s.work / "dizoruz.db").string(), SqliteDb::Mode::kReadWriteCreate)
             .Exec("PRAGMA application_id = 1146770010; PRAGMA user_version = 9");
       },
       "newer than the 3 this program knows"},
  };
  for (const Case& c : cases) {
    Scenario s;
    const Outcome bad = IndexWith(s, c.prepare);
    EXPECT_EQ(bad.status, good.status) << c.what;
    EXPECT_EQ(bad.screen, good.screen) << c.what;
    EXPECT_EQ(bad.filtyps, good.filtyps) << c.what;
    EXPECT_EQ(bad.disk1, good.disk1) << c.what;
    EXPECT_EQ(bad.disk2, good.disk2) << c.what;
    EXPECT_EQ(bad.temp, good.temp) << c.what;
    for (const char* disk_id : {"DSK100- 1", "DSK100- 2"}) {
      EXPECT_NE(bad.stderr_text.find(std::string("dizoruz: catalogue database: ") + disk_id +
                                     " not recorded: "),
                std::string::npos)
          << c.what << ": " << bad.stderr_text;
    }
    EXPECT_NE(bad.stderr_text.find(c.said), std::string::npos) << c.what << ": " << bad.stderr_text;
  }
}

}  // namespace
}  // namespace dz
