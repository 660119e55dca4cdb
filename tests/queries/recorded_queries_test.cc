// The queries over a catalogue with a database: two diskettes recorded from folders with
// subfolders, a third known from DISK1.IDX alone. find at any depth and by path, date and
// size; export with the details; duplicates by contents; disks, show and scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/catalog_recorder.h"
#include "db/catalog_schema.h"
#include "drives/directory_drive.h"
#include "queries/query_commands.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/queries/query_run.h"
#include "tests/queries/recorded_folders.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::CategoryRecords;
using testing::IndexLine;
using testing::Query;
using Outcome = testing::QueryResult;

// The records of CSV output whose fields hold no comma or quote, by the names of the heading.
std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& text) {
  // The first row is the heading; the maps below take their keys from it.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline removes the LF only, so the CR of the CSV line end is taken off here, or it would
    // stick to the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line starts with one empty field and a comma opens another, so "a,,b" gives three fields
    // with the middle one empty.
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back().push_back(c);
      }
    }
    rows.push_back(fields);
  }
  std::vector<std::map<std::string, std::string>> records;
  for (size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string, std::string> record;
    // Bounded by both rows: a short record lacks its last keys, and the at() calls in the tests
    // then throw instead of reading an empty value.
    for (size_t f = 0; f < rows[0].size() && f < rows[r].size(); ++f)
      record[rows[0][f]] = rows[r][f];
    records.push_back(record);
  }
  return records;
}

// "DISK|PATH" of every record of a find or export, in order.
std::vector<std::string> Found(const Outcome& outcome) {
  std::vector<std::string> found;
  for (const auto& record : CsvRecords(outcome.out)) {
    found.push_back(record.at("disk_id") + "|" + record.at("path"));
  }
  return found;
}

void Put(const std::string& path, const std::string& bytes, const char* date) {
  // The folders above the file are made first. The time is set last, since writing the file would
  // set it to the present.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteWholeFile(path, bytes);
  std::tm tm{};
  strptime(date, "%Y-%m-%d %H:%M:%S", &tm);
  // -1 lets mktime work out whether summer time was in force on that date. The text is read as
  // local time.
  tm.tm_isdst = -1;
  // Set to the second exactly: a time worked out from two clocks' readings falls a little
  // before it, and the listing would show the second before.
  const timespec when[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  utimensat(AT_FDCWD, path.c_str(), when, 0);
}

// Diskette 1: GAME.EXE, UTILS\PKZIP.EXE, UTILS\OLD\PKZIP.EXE; diskette 2: PKZIP.EXE (the
// contents of diskette 1's UTILS\PKZIP.EXE), DOCS\README.TXT, an empty file; diskette 3
// only in DISK1.IDX. Categories: GAME.EXE 1 Games, UTILS 2 Tools, the rest 2.
class RecordedQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string one = dir.PathOf("one"), two = dir.PathOf("two");
    // Each file is filled with one repeated letter, so contents are equal just where letter and
    // length are: the two PKZIP.EXE of 4000 bytes match, the one of 3000 in OLD does not.
    Put(one + "/GAME.EXE", std::string(5000, 'g'), "1990-05-01 10:00:00");
    Put(one + "/UTILS/PKZIP.EXE", std::string(4000, 'z'), "1993-02-03 04:05:06");
    Put(one + "/UTILS/OLD/PKZIP.EXE", std::string(3000, 'o'), "1989-07-08 09:10:12");
    Put(two + "/PKZIP.EXE", std::string(4000, 'z'), "1993-02-03 04:05:06");
    Put(two + "/DOCS/README.TXT", "read me", "1995-12-31 23:59:58");
    Put(two + "/DOCS/EMPTY.TXT", "", "1995-12-31 23:59:58");
    Put(two + "/EMPTY2.TXT", "", "1995-12-31 23:59:58");
    // The 3 is the number of diskettes indexed so far. It covers diskette 3, which has no record
    // yet, and makes diskette 4 unknown to scan.
    dir.Write("FILTYPS.DAT", CategoryRecords({"Games", "Tools"}, 3));
    // The index names only what lies at the top of a diskette; what is below UTILS and DOCS is
    // known from the database alone. GAME.EXE and ARCADE.BAS are in category 1, the others in 2.
    dir.Write("DISK1.IDX",
              IndexLine(1, "GAME", "EXE", "5000", 1) + IndexLine(2, "UTILS", "", "<DIR>", 1) +
                  IndexLine(2, "DOCS", "", "<DIR>", 2) + IndexLine(2, "EMPTY2", "TXT", "0", 2) +
                  IndexLine(2, "PKZIP", "EXE", "4000", 2) +
                  IndexLine(1, "ARCADE", "BAS", "1200", 3));
    const std::vector<std::string> problems =
        testing::RecordFolders(dir, {{"DSK100- 1", one}, {"DSK100- 2", two}});
    // The message is evaluated only on failure, so front() is not called on an empty list. A
    // failure here keeps the test body from running.
    ASSERT_TRUE(problems.empty()) << problems.front();
  }
  // Made anew for each test, so a test may damage the database or record a diskette without
  // touching the others.
  TempDir dir;
};

TEST_F(RecordedQueries, FindAtAnyDepthByPathDateAndSize) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> found;
  };
  // A pattern without a backslash matches a name at any depth. With backslashes it matches the
  // whole path, and a * stays within one level: utils\*.exe misses UTILS\OLD\PKZIP.EXE, while
  // *\*\PK* finds just that. --path gives what lies below the folder but not the folder itself.
  // Limits include their own value: a file of 1993-02-03 passes --newer 1993-02-03, and 1200 bytes
  // pass --max-size 1200. The least size 3001 shuts out the 3000 bytes in OLD, and 4K shuts out
  // the 5000 of GAME.EXE.
  const Case cases[] = {
      {{"PKZIP.EXE"},
       {"DSK100- 1|UTILS\\OLD\\PKZIP.EXE", "DSK100- 1|UTILS\\PKZIP.EXE", "DSK100- 2|PKZIP.EXE"}},
      {{"utils\\*.exe"}, {"DSK100- 1|UTILS\\PKZIP.EXE"}},
      {{"*\\*\\PK*"}, {"DSK100- 1|UTILS\\OLD\\PKZIP.EXE"}},
      {{"--path", "UTILS", "*"},
       {"DSK100- 1|UTILS\\OLD", "DSK100- 1|UTILS\\OLD\\PKZIP.EXE", "DSK100- 1|UTILS\\PKZIP.EXE"}},
      {{"--newer", "1993-02-03", "--older", "1995-12-31", "*.EXE"},
       {"DSK100- 1|UTILS\\PKZIP.EXE", "DSK100- 2|PKZIP.EXE"}},
      {{"--min-size", "3001", "--max-size", "4K", "*"},
       {"DSK100- 1|UTILS\\PKZIP.EXE", "DSK100- 2|PKZIP.EXE"}},
      // Diskette 3 from its line alone: found by name and size, never by date or folder.
      {{"*.BAS"}, {"DSK100- 3|ARCADE.BAS"}},
      {{"--max-size", "1200", "A*"}, {"DSK100- 3|ARCADE.BAS"}},
      {{"--newer", "1980-01-01", "A*"}, {}},
      {{"--category", "Games", "*"}, {"DSK100- 1|GAME.EXE", "DSK100- 3|ARCADE.BAS"}},
      {{"--disk", "2", "--category", "2", "*.TXT"},
       {"DSK100- 2|DOCS\\EMPTY.TXT", "DSK100- 2|DOCS\\README.TXT", "DSK100- 2|EMPTY2.TXT"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", "--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Query(dir, args);
    EXPECT_EQ(outcome.status, c.found.empty() ? 1 : 0) << args.back() << outcome.err;
    // The order counts too: by diskette, then by path, so UTILS\OLD\PKZIP.EXE comes before
    // UTILS\PKZIP.EXE.
    EXPECT_EQ(Found(outcome), c.found) << c.args.front() << " " << c.args.back();
  }
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"find", "--newer", "1993-13-01", "*"}, "--newer takes a date YYYY-MM-DD"},
           {{"find", "--min-size", "lots", "*"}, "--min-size takes a size in bytes"}}) {
    const Outcome outcome = Query(dir, args);
    // A value that cannot be read, such as month 13, is refused with status 2 and does not count
    // as a search without result.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
  }
}

TEST_F(RecordedQueries, ExportGivesEveryEntryWithItsDetailsAndCategory) {
  const Outcome outcome = Query(dir, {"export"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto records = CsvRecords(outcome.out);
  // Five entries each on diskettes 1 and 2, folders included, and the one index line of diskette
  // 3.
  ASSERT_EQ(records.size(), 11u);
  std::map<std::string, std::map<std::string, std::string>> by_path;
  // Keyed by diskette and path together, since the name PKZIP.EXE occurs three times.
  for (const auto& r : records) by_path[r.at("disk_id") + "|" + r.at("path")] = r;
  const auto& pkzip = by_path.at("DSK100- 1|UTILS\\OLD\\PKZIP.EXE");
  EXPECT_EQ(pkzip.at("modified"), "1989-07-08 09:10:12");
  // No index line exists for a file this deep, so it takes the category of the top folder it lies
  // in.
  EXPECT_EQ(pkzip.at("category"), "2");  // that of UTILS
  EXPECT_EQ(pkzip.at("category_name"), "Tools");
  EXPECT_EQ(pkzip.at("attributes"), "A");
  EXPECT_EQ(pkzip.at("size"), "3000");
  EXPECT_EQ(pkzip.at("sha1"), "843df7a3a908471cf6c2ee9dbcf1c6d17c75fe71");  // by sha1sum
  const auto& old = by_path.at("DSK100- 1|UTILS\\OLD");
  EXPECT_EQ(old.at("type"), "directory");
  EXPECT_EQ(old.at("size"), "");
  EXPECT_EQ(old.at("sha1"), "");
  // Known from its index line alone: size and category are there, but the date is empty and not
  // made up.
  const auto& arcade = by_path.at("DSK100- 3|ARCADE.BAS");
  EXPECT_EQ(arcade.at("modified"), "");
  EXPECT_EQ(arcade.at("size"), "1200");
  EXPECT_EQ(arcade.at("category_name"), "Games");
  // The CSV, JSON and JSON Lines forms carry the same details.
  const Outcome lines = Query(dir, {"export", "--format", "jsonl"});
  // JSON doubles each backslash and the C++ literal doubles it again, hence four. The text runs
  // over several fields, so it also checks that they follow one another in this order.
  EXPECT_NE(lines.out.find("\"path\":\"UTILS\\\\OLD\\\\PKZIP.EXE\",\"modified\":\"1989-07-08 "
                           "09:10:12\",\"attributes\":\"A\",\"crc32\":"),
            std::string::npos)
      << lines.out;
}

TEST_F(RecordedQueries, DuplicatesByContentGroupFilesNeverDirectoriesNorEmptyFiles) {
  const Outcome outcome = Query(dir, {"duplicates", "--by", "content", "--format", "csv"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> copies;
  for (const auto& r : CsvRecords(outcome.out)) {
    copies.push_back(r.at("group") + "|" + r.at("disk_id") + "|" + r.at("path"));
  }
  // PKZIP.EXE is grouped by its bytes although the paths differ; the file of the same name in OLD
  // has other contents and stays out. EMPTY.TXT and EMPTY2.TXT are equal as well, but empty files
  // form no group.
  EXPECT_EQ(copies,
            (std::vector<std::string>{"1|DSK100- 1|UTILS\\PKZIP.EXE", "1|DSK100- 2|PKZIP.EXE"}));
}

TEST_F(RecordedQueries, DisksShowAndScan) {
  const Outcome disks = Query(dir, {"disks", "--format", "csv"});
  ASSERT_EQ(disks.status, 0) << disks.err;
  const auto rows = CsvRecords(disks.out);
  ASSERT_EQ(rows.size(), 3u);
  // Folders are not counted: GAME.EXE and the two PKZIP.EXE make 3 on diskette 1, and diskette 2
  // has 4 with its two empty files.
  EXPECT_EQ(rows[0].at("files"), "3");
  EXPECT_EQ(rows[0].at("source"), dir.PathOf("one"));
  EXPECT_EQ(rows[1].at("files"), "4");
  EXPECT_EQ(rows[2].at("recorded"), "false");
  EXPECT_EQ(rows[2].at("files"), "1");  // its one line

  const Outcome shown = Query(dir, {"show", "1"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The indent grows by two blanks with each level: OLD lies in UTILS, and its PKZIP.EXE one level
  // deeper. The line feed in front makes the indent exact.
  EXPECT_NE(shown.out.find("\n  OLD\\ "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\n    PKZIP.EXE "), std::string::npos) << shown.out;
  // An unknown diskette is status 1, like a search that finds nothing, and not the 2 of an error.
  EXPECT_EQ(Query(dir, {"show", "DSK100- 9"}).status, 1);

  // Diskette 3 recorded afterwards from a folder; DISK1.IDX is not touched.
  Put(dir.PathOf("three") + "/GAMES/ARCADE.BAS", std::string(1200, 'a'), "1988-01-01 00:00:00");
  // Read before the scan, to compare the index byte for byte afterwards.
  const std::string index = dir.Read("DISK1.IDX");
  const Outcome scanned = Query(dir, {"scan", "3", dir.PathOf("three")});
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  EXPECT_EQ(scanned.out, "DSK100- 3: recorded from " + dir.PathOf("three") + ", 1 file\n");
  EXPECT_EQ(dir.Read("DISK1.IDX"), index);
  // The record takes the place of the bare index line: the file is found once, now with its
  // folder, and not a second time as ARCADE.BAS.
  EXPECT_EQ(Found(Query(dir, {"find", "--format", "csv", "ARCADE.BAS"})),
            std::vector<std::string>{"DSK100- 3|GAMES\\ARCADE.BAS"});
  // "3" and "DSK100- 3" name the same diskette, so the second scan replaces the record of the
  // first.
  const Outcome again = Query(dir, {"scan", "DSK100- 3", dir.PathOf("three")});
  EXPECT_NE(again.out.find("(its earlier record replaced)"), std::string::npos);
  // Only 3 diskettes are counted in FILTYPS.DAT, so a fourth is refused although its folder
  // exists.
  const Outcome uncounted = Query(dir, {"scan", "4", dir.PathOf("three")});
  EXPECT_EQ(uncounted.status, 2);
  EXPECT_NE(uncounted.err.find("DSK100- 4 has not been indexed"), std::string::npos);
}

// A DIZORUZ.DB that cannot be read leaves the answers to DISK1.IDX alone, as if there were no
// database, with its reason on standard error; it is never written. The last damage is found
// only once the entries are read: find and duplicates, which read them before they answer,
// answer from DISK1.IDX alone all the same.
TEST_F(RecordedQueries, ADamagedDatabaseLeavesTheAnswersToTheIndex) {
  // The order matters: the last damage below compares the output of the first three only, so find
  // and duplicates have to stay in front.
  const std::vector<std::vector<std::string>> queries = {
      {"find", "--format", "csv", "*"}, {"find", "*.EXE"}, {"duplicates", "--by", "content"},
      {"export", "--format", "json"},   {"disks"},         {"show", "2"}};
  const std::string sound = dir.Read("DIZORUZ.DB");
  int64_t entry_page = 0;
  {
    // The block closes the database before its file is removed. The root page is looked up while
    // the file is still sound.
    SqliteDb db(dir.PathOf("DIZORUZ.DB"), SqliteDb::Mode::kReadOnly);
    entry_page = db.Integer("SELECT rootpage FROM sqlite_master WHERE name = 'entry'");
  }
  std::filesystem::remove(dir.PathOf("DIZORUZ.DB"));
  std::vector<Outcome> alone;
  // The same queries with no database at all give the status and output that the damaged ones are
  // measured against.
  for (const auto& args : queries) alone.push_back(Query(dir, args));
  constexpr size_t kPage = 4096;
  // The offsets below assume pages of 4096 bytes. A new database in memory shows the default size,
  // so another default fails here and not as a puzzling result later.
  ASSERT_EQ(SqliteDb(":memory:", SqliteDb::Mode::kReadWriteCreate).Integer("PRAGMA page_size"),
            static_cast<int64_t>(kPage));
  struct Damage {
    const char* what;
    std::string bytes;
    size_t queries;  // the first this many answer as if there were no database
  };
  std::string overwritten = sound, cut = sound.substr(0, kPage), entries = sound;
  // Starts at 100 because the SQLite header takes the first 100 bytes; it stays whole and the file
  // still looks like a database.
  for (size_t at = 100; at < overwritten.size(); ++at) overwritten[at] = static_cast<char>(at * 7);
  for (size_t at = 0; at < kPage; ++at) {
    // Pages count from 1, so page n starts at (n - 1) * 4096; page 5 would be bytes 16384 to
    // 20479. The value 0xA5 is no page type that SQLite knows, so the fault shows when the table
    // is read and not when the file is opened.
    entries[static_cast<size_t>(entry_page - 1) * kPage + at] = static_cast<char>(0xA5);
  }
  const Damage damages[] = {
      {"not a database", std::string(3 * kPage, 'x'), queries.size()},
      {"all but its header overwritten", overwritten, queries.size()},
      {"cut short after its first page", cut, queries.size()},
      {"the entries' first page overwritten", entries, 3},
  };
  for (const Damage& damage : damages) {
    dir.Write("DIZORUZ.DB", damage.bytes);
    for (size_t q = 0; q < queries.size(); ++q) {
      const Outcome outcome = Query(dir, queries[q]);
      const std::string what = std::string(damage.what) + ": " + queries[q][0];
      // The status must match for all six queries, also where the output is not compared.
      EXPECT_EQ(outcome.status, alone[q].status) << what << "\n" << outcome.err;
      EXPECT_NE(outcome.err.find("DIZORUZ.DB cannot be read ("), std::string::npos) << what << "\n"
                                                                                    << outcome.err;
      EXPECT_NE(outcome.err.find("the answer comes from DISK1.IDX alone"), std::string::npos);
      // For the remaining queries after the last damage, only the status and the warning are
      // checked.
      if (q < damage.queries) {
        EXPECT_EQ(outcome.out, alone[q].out) << what;
      }
    }
    // Checked after all six queries, so a repair or rewrite by one of them would show.
    EXPECT_EQ(dir.Read("DIZORUZ.DB"), damage.bytes) << damage.what;
  }
}

TEST_F(RecordedQueries, ANewerDatabaseIsRefusedWithItsReason) {
  // The temporary object closes the database at the end of the statement, before the queries open
  // it. SQLite keeps user_version in the file for the application's own use.
  SqliteDb(dir.PathOf("DIZORUZ.DB"), SqliteDb::Mode::kReadWriteCreate)
      .Exec("PRAGMA user_version = 9");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"find", "*"}, {"export"}, {"disks"}, {"duplicates", "--by", "content"}}) {
    const Outcome outcome = Query(dir, args);
    // Unlike a damaged database, a newer one does not fall back to DISK1.IDX: the command stops
    // with status 2.
    EXPECT_EQ(outcome.status, 2) << args[0];
    // The supported version comes from the constant, so the text follows when that is raised. The
    // 9 set above must stay greater than it.
    EXPECT_NE(outcome.err.find("has schema version 9, newer than the " +
                               std::to_string(kCatalogSchemaVersion)),
              std::string::npos)
        << outcome.err;
  }
}

}  // namespace
}  // namespace dz
