// The queries over archive members and descriptions: a diskette folder with a ZIP made by
// zip (a FILE_ID.DIZ and a comment inside), an ARJ made by arj and a DESCRIPT.ION, recorded
// with `scan`; then find by a member's name and by --text, show and export.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/catalog/catalog_fixture.h"
#include "tests/queries/query_run.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::Query;

// Builds a real recorded diskette afresh for each test; a failed ASSERT in SetUp keeps the test
// body from running on half a catalogue.
class InsideFilesQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string disk = dir.PathOf("disk"), work = dir.PathOf("work");
    std::filesystem::create_directories(disk + "/GAMES");
    std::filesystem::create_directories(work);
    WriteWholeFile(work + "/README.TXT", "Read me\r\n");
    // 0x82 is é in code page 437. The literal is split there because a hex escape takes every hex
    // digit after it, and the d of "dition" would be one.
    WriteWholeFile(work + "/FILE_ID.DIZ",
                   "Tetris clone,\r\n\x82"
                   "dition 2\r\n");
    int status = 0;
    // `zip -z` reads the archive comment from standard input, hence the echo. Running inside work
    // keeps directories out of the member names, and the && chain lets a failure of either
    // archiver reach status.
    testing::RunShell(
        "cd '" + work + "' && echo 'Best of 1994' | zip -q -z ../disk/GAMES/TETRIS.ZIP " +
            "README.TXT FILE_ID.DIZ && arj a ../disk/PACMAN.ARJ README.TXT >/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    WriteWholeFile(disk + "/DESCRIPT.ION", "PACMAN.ARJ Yellow dots eater\r\n");
    dir.Write("FILTYPS.DAT", testing::CategoryRecords({"Games"}, 2));
    // These lines name GAMES and PACMAN.ARJ but not TETRIS.ZIP, so what the queries know of that
    // archive comes from the scan below.
    dir.Write("DISK1.IDX", testing::IndexLine(1, "GAMES", "", "<DIR>", 1) +
                               testing::IndexLine(1, "PACMAN", "ARJ", "100", 1));
    const auto scanned = Query(dir, {"scan", "1", disk});
    ASSERT_EQ(scanned.status, 0) << scanned.err;
  }
  TempDir dir;
};

TEST_F(InsideFilesQueries, FindShowAndExportGiveMembersAndDescriptions) {
  const auto found = Query(dir, {"find", "--format", "csv", "README.TXT"});
  EXPECT_EQ(found.status, 0) << found.err;
  // The size 9 is "Read me" plus CR LF, and '!' parts the archive from its member. The match ends
  // at the comma after the path, so later columns are left unchecked.
  EXPECT_NE(found.out.find("DSK100- 1,README,TXT,9,1,Games,file,GAMES\\TETRIS.ZIP!README.TXT,"),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("PACMAN.ARJ!README.TXT"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  };
  // The words of a text need not be adjacent or whole: "tetris édit" hits "Tetris clone," and
  // "édition 2" on two lines. "1994" stands only in the ZIP comment, and a pattern such as *.ARJ
  // narrows the hits further.
  const Case cases[] = {
      // Paths as JSON writes them.
      {{"--text", "yellow"}, {"PACMAN.ARJ"}},
      {{"--text",
        "tetris \xC3\xA9"
        "dit"},
       {"GAMES\\\\TETRIS.ZIP"}},
      {{"--text", "1994"}, {"GAMES\\\\TETRIS.ZIP"}},
      {{"--text", "tetris", "*.ARJ"}, {}},
      {{"--text", "nowhere"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", "--format", "jsonl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto outcome = Query(dir, args);
    EXPECT_EQ(outcome.status, c.paths.empty() ? 1 : 0) << c.args[1] << outcome.err;
    std::vector<std::string> paths;
    // The key with its opening quote is 8 characters long. The value is cut at the next quote
    // without unescaping, so backslashes stay doubled as in the expected paths.
    for (size_t at = outcome.out.find("\"path\":\""); at != std::string::npos;
         at = outcome.out.find("\"path\":\"", at + 1)) {
      const size_t start = at + 8;
      paths.push_back(outcome.out.substr(start, outcome.out.find('"', start) - start));
    }
    EXPECT_EQ(paths, c.paths) << c.args[1];
  }

  const auto shown = Query(dir, {"show", "1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Each fragment is sought by itself, so their order in the output is not checked.
  for (const char* expected :
       {"  TETRIS.ZIP", "[ZIP]", "    README.TXT",
        "    | Tetris clone,\n    | \xC3\xA9"
        "dition 2\n",
        "    | Best of 1994\n", "PACMAN.ARJ", "[ARJ]", "  | Yellow dots eater\n"}) {
    EXPECT_NE(shown.out.find(expected), std::string::npos) << expected << "\n" << shown.out;
  }

  const auto exported = Query(dir, {"export", "--format", "json"});
  EXPECT_NE(exported.out.find("\"path\":\"GAMES\\\\TETRIS.ZIP!FILE_ID.DIZ\""), std::string::npos)
      << exported.out;
  EXPECT_NE(exported.out.find("\"description\":\"Tetris clone,\\u000a\xC3\xA9"
                              "dition 2\\u000aBest of 1994\""),
            std::string::npos)
      << exported.out;
}

}  // namespace
}  // namespace dz

namespace dz {
namespace {

// A catalogue without DIZORUZ.DB: what only the database knows finds nothing, and says so.
TEST(InsideFilesQueriesWithoutDatabase, TextAndDatesFindNothing) {
  TempDir dir;
  dir.Write("FILTYPS.DAT", testing::CategoryRecords({"Games"}, 2));
  dir.Write("DISK1.IDX", testing::IndexLine(1, "PACMAN", "ARJ", "100", 1));
  // The index does hold PACMAN.ARJ, which "*" would match, so the second query comes out empty
  // because of its date condition.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"find", "--text", "yellow"}, {"find", "--newer", "1990-01-01", "*"}}) {
    const auto outcome = testing::Query(dir, args);
    EXPECT_EQ(outcome.status, 1) << args[1] << outcome.err;
    EXPECT_EQ(outcome.out, "0 files found\n") << args[1];
  }
}

}  // namespace
}  // namespace dz
