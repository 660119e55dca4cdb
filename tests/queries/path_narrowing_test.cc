// The narrowing that find hands to SQLite (the beginnings and ends its patterns and folders
// fix) never rules out an entry the entry filter would pass: over entries of every awkward
// shape, a table of patterns finds the same entries, in the same order, with it and without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/catalog_schema.h"
#include "hostfiles/dos_files.h"
#include "queries/entry_filter.h"
#include "queries/recorded_catalog.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

// Paths as recorded (UTF-8); a '/' marks the members of the archive before it.
const char* const kPaths[] = {
    "UTILS",
    "UTILS\\PKZIP.EXE",
    "utils\\lower.exe",
    "UTILS.OLD\\ARJ.EXE",
    "UTILSX\\NOT.EXE",
    "\\LEAD\\BACK.EXE",
    "UTILS\\\\TWO.EXE",
    "A.B!C",
    "HI.!!!",
    "GAMES\\100%.BAS",
    "GAMES\\A_B.BAS",
    "GAMES\\^.BAS",
    "GAMES\\x.bas",
    "GAMES\\F.B.BAS",
    "MÜLL\\MÜLL.TXT",
    "müll\\ü.txt",
    "ROOT.BAS",
    "NOEXT",
    "DOT.",
    "~\\~.~",
    "GAMES\\TETRIS.ZIP/README.TXT/SUB\\INNER.EXE/INNER.ZIP!X.BAS",
    "UTILS\\README",
    "ÇA\\ÇA.BAS",
    "SRC\\A.BAS",
    "SRC\\B.BA",
};

class PathNarrowingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = OpenCatalogForWriting(dir.PathOf(kCatalogDbName));
    for (int disk = 1; disk <= 2; ++disk) {
      Statement(*db,
                "INSERT INTO diskette(id, disk_id, source, kind, file_system, free_bytes, "
                "total_bytes, recorded) VALUES (?1, ?2, 'x.img', 'image', 'FAT12', 0, 0, '')")
          .Bind(1, int64_t{disk})
          .Bind(2, "DSK100- " + std::to_string(disk))
          .Run();
      int64_t seq = 0;
      for (const char* whole : kPaths) {
        std::string text = whole, path = text.substr(0, text.find('/'));
        Insert(*db, disk, ++seq, path, path.find('.') == std::string::npos);
        if (path.size() == text.size()) continue;
        Statement(*db, "INSERT INTO archive(diskette, entry, format) VALUES (?1, ?2, 'zip')")
            .Bind(1, int64_t{disk})
            .Bind(2, seq)
            .Run();
        int64_t member = 0;
        for (size_t at = path.size() + 1; at <= text.size();) {
          const size_t end = std::min(text.find('/', at), text.size());
          Statement(*db,
                    "INSERT INTO member(diskette, entry, seq, path, directory, size) VALUES "
                    "(?1, ?2, ?3, ?4, 0, 10)")
              .Bind(1, int64_t{disk})
              .Bind(2, seq)
              .Bind(3, ++member)
              .Bind(4, text.substr(at, end - at))
              .Run();
          at = end + 1;
        }
      }
    }
  }

  // An entry whose name and extension columns are taken from its path the plain way, as
  // a recording does; the narrowing reads the path alone.
  static void Insert(SqliteDb& db, int64_t disk, int64_t seq, const std::string& path,
                     bool directory) {
    const std::string last = path.substr(path.rfind('\\') + 1);
    const size_t dot = last.rfind('.');
    Statement(db,
              "INSERT INTO entry(diskette, seq, path, name, extension, directory, size, modified, "
              "attributes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 100, '1990-01-01 00:00:00', 0)")
        .Bind(1, disk)
        .Bind(2, seq)
        .Bind(3, path)
        .Bind(4, last.substr(0, dot))
        .Bind(5, dot == std::string::npos ? std::string() : last.substr(dot + 1))
        .Bind(6, int64_t{directory})
        .Run();
  }

  // "DISK|PATH" of what find's filter passes, with the narrowing or without it.
  std::vector<std::string> Found(const EntryFilter& filter, bool narrowed) {
    DosFiles folder(dir.Path());
    RecordedCatalog catalog;
    std::string error;
    EXPECT_EQ(catalog.Open(folder, error), RecordedCatalog::Opened::kOpened) << error;
    std::vector<std::string> found;
    catalog.ForEachEntryWhere(
        [&](std::string_view path, std::string_view modified, std::optional<uint64_t> size) {
          return filter.Passes(path, modified, size);
        },
        narrowed ? filter.Narrowing() : PathNarrowing{},
        [&](const RecordedResult& result) { found.push_back(result.disk_id + "|" + result.path); });
    return found;
  }

  TempDir dir;
};

TEST_F(PathNarrowingTest, FindsWhatTheWholePassFinds) {
  struct Case {
    std::vector<std::string> patterns, folders;
    size_t at_least;  // found on each diskette, so that no case compares nothing
  };
  const Case cases[] = {
      {{"UTILS\\*.EXE"}, {}, 3},
      {{"utils\\*.exe"}, {}, 3},
      {{"U*\\*.EXE"}, {}, 4},
      {{"UTILS.OLD\\*"}, {}, 1},
      {{"UTILS.*\\*"}, {}, 4},
      {{"UTILS.O*\\*"}, {}, 1},
      {{"*.BAS"}, {}, 9},
      {{"*.bas"}, {}, 9},
      {{"*.BA?"}, {}, 10},
      {{"*.?AS"}, {}, 9},
      {{"100%.BAS"}, {}, 1},
      {{"A_B.*"}, {}, 1},
      {{"^.BAS"}, {}, 1},
      {{"MÜLL\\*"}, {}, 1},
      {{"mü*\\*.TXT"}, {}, 2},
      {{"*.TXT"}, {}, 3},
      {{"README"}, {}, 2},
      {{"README."}, {}, 1},
      {{"NOEXT"}, {}, 1},
      {{"DOT."}, {}, 1},
      {{"*.!!!"}, {}, 0},
      {{"C"}, {}, 1},
      {{"A.B\\C"}, {}, 1},
      {{"LEAD\\*.EXE"}, {}, 1},
      {{"*\\*.EXE"}, {}, 5},
      {{"TETRIS.ZIP\\*"}, {}, 0},
      {{"GAMES\\TETRIS.ZIP\\*"}, {}, 1},
      {{"*.ZIP\\*\\*.EXE"}, {}, 0},
      {{"GAMES\\*.ZIP\\SUB\\*.EXE"}, {}, 1},
      {{"F.B.BAS"}, {}, 1},
      {{"~\\~.~"}, {}, 1},
      {{"ÇA\\*"}, {}, 1},
      {{"çA\\ç*.B*"}, {}, 1},
      {{"SRC\\*.BAS", "UTILS\\*"}, {}, 4},
      {{"*.EXE", "GAMES\\*.BAS"}, {}, 9},
      {{"*"}, {"UTILS"}, 3},
      {{"*.EXE"}, {"utils", "LEAD"}, 3},
      {{"*.TXT"}, {"GAMES"}, 1},
      {{"*"}, {"MÜLL"}, 1},
      {{"*"}, {"\\"}, 20},
      {{"*.BAS"}, {"GAMES"}, 6},
  };
  for (const Case& c : cases) {
    EntryFilter filter;
    std::string error;
    ASSERT_TRUE(filter.Build(c.patterns, c.folders, "", "", "", "", error)) << error;
    const std::string what = c.patterns[0] + (c.folders.empty() ? "" : " --path " + c.folders[0]);
    const std::vector<std::string> whole = Found(filter, false);
    EXPECT_GE(whole.size(), 2 * c.at_least) << what;
    EXPECT_EQ(Found(filter, true), whole) << what;
  }
}

// What the patterns fix, so that the comparison above goes through the index and the
// filters of SQLite and not around them.
TEST(PathNarrowing, FixesWhatThePatternsFix) {
  struct Case {
    std::string pattern;
    std::vector<std::string> shapes;  // "PREFIX|SUFFIX"
  };
  const Case cases[] = {
      {"UTILS\\*.EXE", {"UTILS|.EXE", "\\|.EXE"}},
      {"utils.o*\\readme", {"UTILS.O|", "\\|"}},
      {"*.BA?", {"|"}},
      {"*.?AS", {"|AS"}},
      {"PKZIP.EXE", {"|PKZIP.EXE"}},
      {"MÜLL\\*.TXT", {"M|.TXT", "\\|.TXT"}},
      {"*.ÇA", {"|A"}},
  };
  for (const Case& c : cases) {
    EntryFilter filter;
    std::string error;
    ASSERT_TRUE(filter.Build({c.pattern}, {}, "", "", "", "", error)) << error;
    std::vector<std::string> shapes;
    for (const PathShape& shape : filter.Narrowing().shapes) {
      shapes.push_back(shape.prefix + "|" + shape.suffix);
    }
    EXPECT_EQ(shapes, c.shapes) << c.pattern;
  }
  EntryFilter folders;
  std::string error;
  ASSERT_TRUE(folders.Build({"*"}, {"games\\old", "utils"}, "", "", "", "", error)) << error;
  EXPECT_EQ(folders.Narrowing().folders, (std::vector<std::string>{"GAMES\\OLD\\", "UTILS\\"}));
  // A folder that begins with a letter beyond ASCII fixes nothing; it may be any other.
  EntryFilter accented;
  ASSERT_TRUE(accented.Build({"*"}, {"utils", "Ça"}, "", "", "", "", error)) << error;
  EXPECT_TRUE(accented.Narrowing().folders.empty());
}

}  // namespace
}  // namespace dz
