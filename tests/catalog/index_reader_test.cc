/*
 * Pins down the reading side of the catalogue: index lines cut into items by column, and the
 * category table loaded from filtyps.dat. The parsing tests build lines with the fixture's writer
 * helpers, strip the line end and check the resulting IndexEntry, so writer layout and parser are
 * held together. The category tests put raw record bytes in a folder or in memory and load them
 * through DosFiles. One CategoryNames object is loaded several times in a row, so each load must
 * replace what the one before left.
 */
#include "catalog/index_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hostfiles/dos_files.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::DirEntry;
using testing::DiskId;
using testing::IndexLine;

// Cuts two characters without looking at them, so it fits only lines that still carry a
// two-character line end. On a shorter string the unsigned subtraction wraps and the string comes
// back whole.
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
  // Columns 1-14 hold the category and the listing text starts in column 15: " 5" and 12 spaces
  // put LETTER there. Within that text the name takes 8 characters, then a space, then 3 of
  // extension. The case with NULs passes its length of 12, as a plain literal would end at the
  // first NUL.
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

TEST(ParseIndexLine, TellsFilesFromDirectoriesAndTheListingsHeader) {
  struct Case {
    std::string dir_entry;
    EntryKind kind;
  };
  // The size field decides on a directory, so a file named DIR with size 0 stays a file. A file
  // named VOLUME likewise is not taken for the header.
  const Case cases[] = {
      {DirEntry("LETTER", "TXT", "1234"), EntryKind::kFile},
      {DirEntry("GAMES", "", "<DIR>"), EntryKind::kDirectory},
      {DirEntry("OLD", "BAK", "<DIR>"), EntryKind::kDirectory},
      {DirEntry("DIR", "", "0"), EntryKind::kFile},
      {"Volume in drive A is MY", EntryKind::kVolumeLabel},
      {"Volume Serial Number is", EntryKind::kVolumeLabel},
      {"VOLUME   TXT         5 ", EntryKind::kFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIndexLine(WithoutLineEnd(IndexLine(3, c.dir_entry, DiskId(1)))).kind, c.kind)
        << c.dir_entry;
  }
  EXPECT_EQ(EntryKindName(EntryKind::kVolumeLabel), "volume-label");
}

TEST(CategoryNames, LoadsWholeRecordsWithoutTheirPadding) {
  TempDir folder;
  DosFiles dos(folder.Path());
  CategoryNames names;
  std::string error;
  // A missing file is an empty table.
  ASSERT_TRUE(names.Load(dos, error)) << error;
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(names.NameOf(1), "");

  // Two records and a stray byte; record 2's name is 20 NULs, as an unnamed record 1 is.
  std::string file = testing::CategoryRecords({"LETTERS"}, 12);
  // A record is 30 bytes, 20 of them the name, so these NULs are one whole record and the X starts
  // a third that must not count.
  file += std::string(30, '\0') + "X";
  folder.Write("filtyps.dat", file);
  ASSERT_TRUE(names.Load(dos, error)) << error;
  EXPECT_EQ(names.Count(), 2);
  EXPECT_EQ(names.DiskCounter(), 12);
  struct Case {
    Extended category;
    const char* name;
  };
  // Numbers past the count, below 1 or between two categories give an empty name; 1.5 is not
  // rounded to a neighbour.
  const Case cases[] = {{1, "LETTERS"}, {2, ""}, {3, ""}, {0, ""}, {-1, ""}, {1.5, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(names.NameOf(c.category), c.name) << "category " << c.category;
  }

  // The table holds 150 categories.
  std::string many;
  for (int k = 1; k <= 160; ++k) many += testing::CategoryRecords({"C" + std::to_string(k)});
  folder.Write("filtyps.dat", many);
  ASSERT_TRUE(names.Load(dos, error)) << error;
  EXPECT_EQ(names.Count(), 150);
  EXPECT_EQ(names.NameOf(150), "C150");
  EXPECT_EQ(names.NameOf(151), "");
  // The 12 of the earlier load must not survive into this one.
  EXPECT_EQ(names.DiskCounter(), 0);

  // A record 1 cut short in its second field: the counter is what is there.
  folder.Write("filtyps.dat", std::string("LETTERS") + std::string(13, ' ') + " 7");
  ASSERT_TRUE(names.Load(dos, error)) << error;
  // The file has 22 bytes, 20 of name and 2 of counter, which is short of a whole record.
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(names.DiskCounter(), 7);
}

TEST(CategoryNames, ALoadThatFailsTellsWhy) {
  MemoryDosFiles dos;
  // The contents are valid, so only the injected read fault can make the load fail.
  dos.Put("filtyps.dat", testing::CategoryRecords({"LETTERS"}, 12));
  dos.InjectFault(DosOp::kRead, EIO);
  CategoryNames names;
  std::string error;
  // Unlike a missing file, which loads as an empty table, a failed read is an error.
  EXPECT_FALSE(names.Load(dos, error));
  EXPECT_EQ(error, "read(filtyps.dat): Input/output error");
}

}  // namespace
}  // namespace dz
