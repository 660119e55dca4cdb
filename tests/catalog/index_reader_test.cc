#include "catalog/index_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/catalog/catalog_fixture.h"

namespace dz {
namespace {

using testing::CatalogFolder;
using testing::DirEntry;
using testing::DiskId;
using testing::IndexLine;

std::string WithoutLineEnd(std::string line) { return line.substr(0, line.size() - 2); }

TEST(ParseIndexLine, TakesTheItemsWhereTheWriterPutThem) {
  const std::string letter = DirEntry("LETTER", "TXT", "1234");
  struct Case {
    std::string line;
    Extended category;
    std::string name;
    std::string extension;
    std::string size;
    std::string disk_id;
  };
  const Case cases[] = {
      {WithoutLineEnd(IndexLine(5, letter, DiskId(1))), 5, "LETTER", "TXT", "1234", "DSK100- 1"},
      {WithoutLineEnd(IndexLine(0, letter, DiskId(10))), 0, "LETTER", "TXT", "1234", "DSK100- 10"},
      // Three digits are read from columns 1-14 as themselves.
      {WithoutLineEnd(IndexLine(123, letter, DiskId(999))), 123, "LETTER", "TXT", "1234",
       "DSK100- 999"},
      {WithoutLineEnd(IndexLine(150, DirEntry("A", "", "7"), DiskId(2))), 150, "A", "", "7",
       "DSK100- 2"},
      {WithoutLineEnd(IndexLine(2.5, letter, DiskId(1))), 2, "LETTER", "TXT", "1234", "DSK100- 1"},
      // The long form of a fraction puts the DirEntry in column 29, the DiskId in column 57.
      {WithoutLineEnd(IndexLine(2.3f, letter, DiskId(3))), 2, "LETTER", "TXT", "1234", "DSK100- 3"},
      {WithoutLineEnd(IndexLine(-3, letter, DiskId(1))), -3, "LETTER", "TXT", "1234", "DSK100- 1"},
      {WithoutLineEnd(IndexLine(4, DirEntry("GAMES", "", "<DIR>"), DiskId(1))), 4, "GAMES", "",
       "<DIR>", "DSK100- 1"},
      // A listing line shorter than 23 characters: the DiskId still in column 43.
      {WithoutLineEnd(IndexLine(1, letter.substr(0, 16), DiskId(1))), 1, "LETTER", "TXT", "",
       "DSK100- 1"},
      // Lines without the usual layout give what their columns hold.
      {" 5            LETTER", 5, "LETTER", "", "", ""},
      {" 5", 5, "", "", "", ""},
      {"", 0, "", "", "", ""},
      {"abc           " + letter, 0, "LETTER", "TXT", "1234", ""},
      {" 7 abc        " + letter, 7, "LETTER", "TXT", "1234", ""},
      {std::string(40, 'X'), 0, "", "", "", ""},
      {std::string(" 1 ") + std::string(11, ' ') + std::string("LE\0\0ER   TXT", 12), 1,
       std::string("LE\0\0ER", 6), "TXT", "", ""},
  };
  for (const Case& c : cases) {
    const IndexEntry entry = ParseIndexLine(c.line);
    SCOPED_TRACE("line '" + c.line + "'");
    EXPECT_EQ(entry.category, c.category);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.extension, c.extension);
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.disk_id, c.disk_id);
  }
}

// Reads every line of `bytes` in blocks of `block_size`.
std::vector<std::string> LinesOf(const CatalogFolder& folder, const std::string& bytes,
                                 size_t block_size) {
  folder.Write("DISK1.IDX", bytes);
  std::string error;
  const int fd = OpenCatalogFile(folder.Path(), "DISK1.IDX", error);
  EXPECT_GE(fd, 0) << error;
  IndexLineReader reader(fd, block_size);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  EXPECT_EQ(reader.error(), "");
  return lines;
}

TEST(IndexLineReader, SplitsLinesAsTheProgramReadsThem) {
  using Lines = std::vector<std::string>;
  const std::string long_line(300, 'L');
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"", {}},
      // The last line without its line end, as while a line is being appended.
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\n\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"a\nb\r\n", {"a\nb"}},
      {"a\n\rb\r\n", {"a\n\rb"}},
      {"\n\r\r\n", {"\n\r"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      // A byte 26 ends the data.
      {"a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"\x1A"
       "a\r\n",
       {}},
      {"a\r\n\x1A", {"a"}},
      // A line is cut at 255 characters; the rest of it is passed over.
      {long_line + "\r\nx", {long_line.substr(0, 255), "x"}},
      {long_line, {long_line.substr(0, 255)}},
  };
  CatalogFolder folder;
  for (const Case& c : cases) {
    for (const size_t block_size : {1, 2, 3, 7, 4096}) {
      EXPECT_EQ(LinesOf(folder, c.bytes, block_size), c.lines)
          << "bytes '" << c.bytes << "' in blocks of " << block_size;
    }
  }
}

TEST(IndexLineReader, ReportsAFailedRead) {
  CatalogFolder folder;
  std::filesystem::create_directory(folder.Path() + "/DISK1.IDX");
  std::string error;
  const int fd = OpenCatalogFile(folder.Path(), "disk1.idx", error);
  ASSERT_GE(fd, 0) << error;
  IndexLineReader reader(fd);
  std::string_view line;
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.error(), "read(DISK1.IDX): Is a directory");
}

TEST(OpenCatalogFile, FindsTheFileWhateverItsCase) {
  CatalogFolder folder;
  std::string error;
  bool missing = false;
  EXPECT_LT(OpenCatalogFile(folder.Path(), "DISK1.IDX", error, &missing), 0);
  EXPECT_TRUE(missing);
  EXPECT_EQ(error, "open(DISK1.IDX): No such file or directory");

  folder.Write("disk1.idx", "x\r\n");
  const int fd = OpenCatalogFile(folder.Path(), "DISK1.IDX", error, &missing);
  ASSERT_GE(fd, 0) << error;
  EXPECT_FALSE(missing);
  IndexLineReader reader(fd);
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "x");
}

TEST(CategoryNames, LoadsWholeRecordsWithoutTheirPadding) {
  CatalogFolder folder;
  CategoryNames names;
  std::string error;
  // A missing file is an empty table.
  ASSERT_TRUE(names.Load(folder.Path(), error)) << error;
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(names.NameOf(1), "");

  // Two records and a stray byte; record 2's name is 20 NULs, as an unnamed record 1 is.
  std::string file = testing::CategoryRecords({"LETTERS"}, 12);
  file += std::string(30, '\0') + "X";
  folder.Write("filtyps.dat", file);
  ASSERT_TRUE(names.Load(folder.Path(), error)) << error;
  EXPECT_EQ(names.Count(), 2);
  struct Case {
    Extended category;
    const char* name;
  };
  const Case cases[] = {{1, "LETTERS"}, {2, ""}, {3, ""}, {0, ""}, {-1, ""}, {1.5, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(names.NameOf(c.category), c.name) << "category " << c.category;
  }

  // The table holds 150 categories.
  std::string many;
  for (int k = 1; k <= 160; ++k) many += testing::CategoryRecords({"C" + std::to_string(k)});
  folder.Write("filtyps.dat", many);
  ASSERT_TRUE(names.Load(folder.Path(), error)) << error;
  EXPECT_EQ(names.Count(), 150);
  EXPECT_EQ(names.NameOf(150), "C150");
  EXPECT_EQ(names.NameOf(151), "");
}

}  // namespace
}  // namespace dz
