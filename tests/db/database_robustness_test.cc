// The catalogue database beside a running program: queries while an indexing run records
// diskette after diskette, a disk that fills up under the database, and a feed whose
// images are recorded, one given again, and recorded afresh from FEED.LOG.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/catalog_schema.h"
#include "tests/db/db_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/robustness/small_disk.h"
#include "tests/support/scenario.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::Rows;
using testing::RunShell;
using testing::Scenario;

constexpr int kDiskettes = 30;

// Indexes `count` diskettes, each listing the one folder SUB in category 1, which the first
// one makes ("Stuff") unless the catalogue has it.
std::string IndexingScript(int count, bool new_catalogue = true) {
  std::string script =
      "key Enter\nwait \"Press Function Key\"\nkey F1\n"
      "wait \"Do you want to print labels (Y or N )\"\ntype \"n\"\n";
  for (int d = 1; d <= count; ++d) {
    script += "wait \"When Ready\"\ntype \" \"\nwait \"SUB\"\n";
    script += d == 1 && new_catalogue ? "type \"1\\rStuff\\r\"\n" : "type \"1\\r\"\n";
    script +=
        std::string("wait \"DO ANOTHER (Y or N) \"\ntype \"") + (d < count ? "y" : "n") + "\\r\"\n";
  }
  return script + "wait \"Press Function Key\"\nkey Esc\n";
}

void PutSubfolder(Scenario& s, int files) {
  std::filesystem::create_directories(s.diskette / "SUB");
  for (int i = 0; i < files; ++i) {
    WriteWholeFile((s.diskette / "SUB" / ("F" + std::to_string(i) + ".DAT")).string(),
                   std::string(100 + i, 'x'));
  }
}

TEST(DatabaseRobustness, QueriesWhileAnIndexingRunRecordsMeetNoLockAndLoseNoDiskette) {
  Scenario s;
  PutSubfolder(s, 60);
  std::atomic<bool> indexing{true};
  std::vector<std::string> failures;
  int queries = 0;
  std::thread querying([&] {
    const std::string binary =
        std::string("'") + DIZORUZ_BINARY + "' -C '" + s.work.string() + "' ";
    // Until the first diskette is counted there is no catalogue to query.
    while (indexing && !std::filesystem::exists(s.work / "DISK1.IDX")) std::this_thread::yield();
    while (indexing) {
      for (const char* query : {"disks --format csv", "find --format csv 'SUB\\*.DAT'",
                                "duplicates --by content --format csv"}) {
        int status = -1;
        const std::string said = RunShell(binary + query + " 2>&1 >/dev/null", &status);
        // Before the first diskette is recorded there is nothing to find (status 1), and
        // duplicates says so; a lock or any other trouble is a failure.
        if (status > 1 || said.find("locked") != std::string::npos ||
            said.find("busy") != std::string::npos) {
          failures.push_back(std::string(query) + ": " + std::to_string(status) + " " + said);
        }
        ++queries;
      }
    }
  });
  const auto result = s.Run(IndexingScript(kDiskettes));
  indexing = false;
  querying.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(s.ReadFile((s.root / "stderr.txt").string()), "");
  EXPECT_GE(queries, 3);  // one round at least, while the run went on
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  auto db = OpenCatalogForReading((s.work / "DIZORUZ.DB").string());
  ASSERT_TRUE(db);
  EXPECT_EQ(Rows(*db,
                 "SELECT count(*), min(n), max(n) FROM (SELECT (SELECT count(*) FROM entry "
                 "WHERE entry.diskette = diskette.id) AS n FROM diskette)"),
            std::vector<std::string>{std::to_string(kDiskettes) + "|61|61"});
  EXPECT_EQ(Rows(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// The DOS files fit on the disk and the database does not: the run goes on as it would,
// the diskette that found no room is said at the end, and the database stays sound with
// the diskette recorded before.
TEST(DatabaseRobustness, AFullDiskStopsOnlyTheDatabase) {
  Scenario reference, s;
  PutSubfolder(reference, 400);
  PutSubfolder(s, 400);
  testing::SmallDisk disk(s.work.string(), 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  for (Scenario* run : {&reference, &s}) ASSERT_EQ(run->Run(IndexingScript(1)).status, 0);
  // Pages for the DOS files of one more diskette, not for its 400 entries.
  disk.Fill(16 * 1024);
  const auto expected = reference.Run(IndexingScript(1, false));
  const auto result = s.Run(IndexingScript(1, false));
  ASSERT_EQ(expected.status, 0);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.screen, expected.screen);
  // TEMP.FIL shows the free bytes of the diskette's disk, which differ from run to run.
  for (const char* name : {"FILTYPS.DAT", "DISK1.IDX", "DISK2.IDX"}) {
    EXPECT_EQ(s.ReadWorkFile(name), reference.ReadWorkFile(name)) << name;
  }
  const std::string said = s.ReadFile((s.root / "stderr.txt").string());
  EXPECT_NE(said.find("DSK100- 2 not recorded"), std::string::npos) << said;
  disk.Free();
  auto db = OpenCatalogForWriting((s.work / "DIZORUZ.DB").string());
  EXPECT_EQ(Rows(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(Rows(*db,
                 "SELECT disk_id, (SELECT count(*) FROM entry e WHERE e.diskette = d.id) "
                 "FROM diskette d"),
            std::vector<std::string>{"DSK100- 1|401"});
}

// A feed run abandoned at the continuation question (Ctrl+Break before the counter advanced) gives
// its DiskId again in the next run: the record of the image that came again replaces the
// first, FEED.LOG says so, and `scan --feed-log` records every counted image afresh.
TEST(DatabaseRobustness, AFeedGivesADiskIdAgainAndFeedLogScansAgain) {
  if (!testing::HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  Scenario s;
  s.drive_on_diskette_folder = false;
  const std::filesystem::path feed = s.root / "feed";
  std::filesystem::create_directories(feed);
  for (const char* name : {"A", "B"}) {
    const std::string image = testing::Quote(feed / (std::string(name) + ".IMG"));
    testing::Tool("mkfs.fat -C -n DISK" + std::string(name) + " " + image + " 1440 >/dev/null");
    testing::Tool("mmd -i " + image + " ::SUB");
    WriteWholeFile((s.root / "f").string(), std::string("contents of ") + name);
    testing::Tool("mcopy -i " + image + " " + testing::Quote(s.root / "f") + " ::SUB/F.TXT");
  }
  const std::string args = "--feed '" + feed.string() + "'";
  const std::string first =
      "key Enter\nwait \"Press Function Key\"\nkey F1\n"
      "wait \"Do you want to print labels (Y or N )\"\ntype \"n\"\n"
      "wait \"When Ready\"\ntype \" \"\nwait \"SUB\"\ntype \"1\\rStuff\\r\"\n"
      "wait \"DO ANOTHER (Y or N) \"\nkey Ctrl+Break\n";
  ASSERT_EQ(s.Run(first, args).status, 0);
  EXPECT_EQ(s.ReadWorkFile("FEED.LOG"), "");
  const auto again = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\n"
      "wait \"Do you want to print labels (Y or N )\"\ntype \"n\"\n"
      "wait \"When Ready\"\ntype \" \"\nwait \"SUB\"\ntype \"1\\r\"\n"
      "wait \"DO ANOTHER (Y or N) \"\ntype \"y\\r\"\n"
      "wait \"When Ready\"\ntype \" \"\nwait \"SUB\"\ntype \"1\\r\"\n"
      "wait \"DO ANOTHER (Y or N) \"\ntype \"n\\r\"\n"
      "wait \"Press Function Key\"\nkey Esc\n",
      args);
  ASSERT_EQ(again.status, 0) << s.ReadFile((s.root / "stderr.txt").string());
  const std::string log = s.ReadWorkFile("FEED.LOG");
  EXPECT_EQ(log.substr(0, log.find('\n') + 1), "REPLACED\tA.IMG\tDSK100- 1\n") << log;
  EXPECT_NE(log.find("DSK100- 2\tB.IMG\t"), std::string::npos) << log;
  const std::string binary = std::string("'") + DIZORUZ_BINARY + "' -C '" + s.work.string() + "' ";
  int status = -1;
  const std::string scanned =
      RunShell(binary + "scan --feed-log --feed '" + feed.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << scanned;
  EXPECT_EQ(scanned, "DSK100- 1: recorded from " + (feed / "A.IMG").string() +
                         ", 1 file (its earlier record replaced)\nDSK100- 2: recorded from " +
                         (feed / "B.IMG").string() + ", 1 file (its earlier record replaced)\n");
  auto db = OpenCatalogForReading((s.work / "DIZORUZ.DB").string());
  ASSERT_TRUE(db);
  EXPECT_EQ(Rows(*db, "SELECT disk_id, label, file_system FROM diskette ORDER BY disk_id"),
            (std::vector<std::string>{"DSK100- 1|DISKA|FAT12", "DSK100- 2|DISKB|FAT12"}));
}

}  // namespace
}  // namespace dz
