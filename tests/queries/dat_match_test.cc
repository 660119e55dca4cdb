// `match` over a catalogue of two FAT12 images made by mkfs.fat and mtools and a folder
// diskette, against a DAT made here from them: an image known by its SHA-1 (sha1sum), a
// file known by CRC32 and size alone, a diskette unknown, an entry the collection lacks; the
// formats, the exit status and a DAT that is no XML.
#include <gtest/gtest.h>

#include <string>

#include "db/catalog_recorder.h"
#include "drives/directory_drive.h"
#include "drives/image_drive.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/drives/image_tools.h"
#include "tests/queries/query_run.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::HaveImageTools;
using testing::Query;
using testing::Quote;
using testing::Tool;

// Each test gets its own folder, catalogue and DAT. The recorder and the drives are local to
// SetUp(), so they are destroyed before a test runs its first query.
class DatMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    for (const char* name : {"one", "two"}) {
      const std::string image = dir.PathOf(std::string(name) + ".img");
      // 1440 blocks of 1 KiB make 1474560 bytes, the size the DAT gives for one.img.
      Tool("mkfs.fat -C -n " + std::string(name) + " " + Quote(image) + " 1440");
      // The name is also the content, so README.TXT differs between the images and their SHA-1
      // sums do too; with equal images DSK100- 2 would be known as well.
      Tool("echo " + std::string(name) + " > " + dir.PathOf(name) + " && mcopy -i " + Quote(image) +
           " " + dir.PathOf(name) + " ::README.TXT");
    }
    std::filesystem::create_directories(dir.PathOf("three"));
    WriteWholeFile(dir.PathOf("three/GAME.EXE"), "pac-man for DOS");
    dir.Write("FILTYPS.DAT", testing::CategoryRecords({"Games"}, 4));
    dir.Write("DISK1.IDX", "");
    CatalogRecorder recorder(dir.PathOf("DIZORUZ.DB"));
    ImageDrive one(dir.PathOf("one.img")), two(dir.PathOf("two.img"));
    DirectoryDrive three(dir.PathOf("three"));
    recorder.DisketteListed("DSK100- 1", one);
    recorder.DisketteListed("DSK100- 2", two);
    recorder.DisketteListed("DSK100- 3", three);
    ASSERT_TRUE(recorder.Problems().empty()) << recorder.Problems().front();

    // sha1sum prints the 40 hex digits first, then the file name, which is cut off here.
    const std::string sha1 = Tool("sha1sum " + Quote(dir.PathOf("one.img"))).substr(0, 40);
    // CRC32 of "pac-man for DOS" (15 bytes) from gzip's trailer.
    const std::string crc =
        Tool("printf 'pac-man for DOS' | gzip -c | tail -c 8 | head -c 4 | od -An -tx4");
    // od puts blanks before the number, so the CRC is the 8 hex digits from the first non-blank.
    // No entry describes two.img, which leaves DSK100- 2 unknown, and no diskette holds lost.img,
    // which makes that entry the missing one.
    dir.Write("collection.dat",
              "<?xml version=\"1.0\"?>\n"
              "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
              "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
              "<datafile><header><name>PC Diskettes</name></header>\n"
              "<game name=\"Utility Disk &amp; More\"><description>d</description>"
              "<rom name=\"one.img\" size=\"1474560\" sha1=\"" +
                  sha1 +
                  "\"/></game>\n"
                  "<game name=\"Pac\"><rom name=\"GAME.EXE\" size=\"15\" crc=\"" +
                  crc.substr(crc.find_first_not_of(' '), 8) +
                  "\"/></game>\n"
                  "<game name=\"Lost\"><rom name=\"lost.img\" size=\"1474560\" "
                  "sha1=\"0000000000000000000000000000000000000000\"/></game>\n"
                  "</datafile>\n");
  }
  TempDir dir;
};

TEST_F(DatMatch, KnownUnknownAndMissingInEachFormat) {
  // One match is enough for status 0, even with a diskette unknown and an entry missing. The image
  // match shows (image) where a file match shows the file's name, and &amp; in the DAT comes out
  // as a plain &.
  const auto table = Query(dir, {"match", "--missing", dir.PathOf("collection.dat")});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            "DISKID     STATUS   DISKETTE'S FILE            DAT ENTRY\n"
            "DSK100- 1  known    (image)                    Utility Disk & More / one.img  [PC "
            "Diskettes]\n"
            "DSK100- 2  unknown\n"
            "DSK100- 3  known    GAME.EXE                   Pac / GAME.EXE  [PC Diskettes]\n"
            "           missing                             Lost / lost.img  [PC Diskettes]\n"
            "2 diskettes known, 1 unknown, 1 DAT entries missing\n");

  // Run without --missing, so the lost.img entry must not appear; the check for "missing" below
  // relies on that.
  const auto csv = Query(dir, {"match", "--format", "csv", dir.PathOf("collection.dat")});
  EXPECT_EQ(csv.status, 0);
  EXPECT_NE(csv.out.find("DSK100- 3,GAME.EXE,known,PC Diskettes,Pac,GAME.EXE,15,"),
            std::string::npos)
      << csv.out;
  // The last column names what the match rests on, here the CRC32 and size of GAME.EXE, and the
  // row ends in CR LF.
  EXPECT_NE(csv.out.find(",crc32+size\r\n"), std::string::npos);
  EXPECT_EQ(csv.out.find("missing"), std::string::npos);

  const auto json = Query(dir, {"match", "--format", "json", dir.PathOf("collection.dat")});
  EXPECT_NE(json.out.find("\"status\": \"known\", \"dat\": \"PC Diskettes\", \"game\": "
                          "\"Utility Disk & More\", \"rom\": \"one.img\", \"size\": 1474560"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.substr(0, 2), "[\n");
}

TEST_F(DatMatch, NothingMatchedAndBadDats) {
  // A valid DAT that fits nothing: its entry has size 1, while README.TXT holds 4 bytes (the name
  // and a newline), GAME.EXE 15 and each image 1474560. Having no header is no error either.
  dir.Write("other.dat",
            "<datafile><game name=\"X\"><rom name=\"x\" size=\"1\" crc=\"12345678\"/></game>"
            "</datafile>");
  const auto none = Query(dir, {"match", dir.PathOf("other.dat")});
  // Status 1 means the query ran but matched nothing, as opposed to 2 for the failures below.
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("0 diskettes known, 3 unknown"), std::string::npos) << none.out;

  dir.Write("broken.dat", "<datafile><game name=\"X\">\n</datafile>");
  // Well-formed as XML, so it gets past the parser and is refused only for lacking a datafile
  // element.
  dir.Write("html.dat", "<html><body>not found</body></html>");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // Four ways to fail before any matching: malformed XML, the wrong kind of document, a file that
  // does not exist and no argument at all. The expected texts are fragments, so the folder's
  // changing path does not matter.
  const Case cases[] = {
      {{"match", dir.PathOf("broken.dat")}, "broken.dat: line 2: mismatched tag"},
      {{"match", dir.PathOf("html.dat")}, "no datafile element"},
      {{"match", dir.PathOf("absent.dat")}, "absent.dat: No such file or directory"},
      {{"match"}, "no DAT file given"},
  };
  for (const Case& c : cases) {
    const auto bad = Query(dir, c.args);
    EXPECT_EQ(bad.status, 2) << c.said;
    EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
  }
}

}  // namespace
}  // namespace dz
