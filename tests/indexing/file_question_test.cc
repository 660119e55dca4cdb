#include "indexing/file_question.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/category_file.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/support/program_fixture.h"

namespace dz {
namespace {

using Kind = CategoryChoice::Kind;
using testing::CategoryRecord;

TEST(ChooseCategory, SelectsCreatesOrRefuses) {
  struct Case {
    Extended typed;
    Extended count;
    Kind kind;
    int number;
  };
  const Case cases[] = {
      {0, 0, Kind::kExisting, 0},
      {1, 0, Kind::kNew, 1},
      {7, 2, Kind::kNew, 3},     // beyond the next number: the next number
      {3.2L, 3, Kind::kNew, 4},  // above the count by less than a half
      {2.4L, 5, Kind::kExisting, 2},
      {2.5L, 5, Kind::kExisting, 2},  // halves to the even neighbour
      {3.5L, 5, Kind::kExisting, 4},
      {-0.5L, 3, Kind::kExisting, 0},
      {2.5L, 61.0L / 30, Kind::kNew, 3},  // a partial record: 3.0333 rounds to 3
      {150, 150, Kind::kExisting, 150},
      {150.5L, 150, Kind::kRefused, 0},  // would be the 151st category
      {150.2L, 149.9L, Kind::kRefused, 0},
      {150.2L, 149, Kind::kNew, 150},
      {150.6L, 10, Kind::kRefused, 0},  // rounds to 151
      {-0.6L, 3, Kind::kRefused, 0},
      {40000, 3, Kind::kRefused, 0},         // beyond a whole number
      {1e39L, 3, Kind::kRefused, 0},         // beyond single precision
      {3.00000001L, 3, Kind::kExisting, 3},  // single precision makes it 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed " + std::to_string(static_cast<double>(c.typed)) + ", count " +
                 std::to_string(static_cast<double>(c.count)));
    const CategoryChoice choice = ChooseCategory(c.typed, c.count);
    EXPECT_EQ(choice.kind, c.kind);
    if (c.kind != Kind::kRefused) {
      EXPECT_EQ(choice.number, c.number);
    }
  }
}

const std::string kGame = "GAME     EXE      5000 ";

class FileQuestionTest : public testing::ProgramTest {};

// The row of one file after its dialogue: the DirEntry, the mark "? " at columns 26-27 and
// the echo from 28; a new category's name asked at column 25 (its mark at 25-26, its echo
// from 27) and the chosen name written at column 25 over whatever stands there.
TEST_F(FileQuestionTest, NameOfTheChosenCategoryIsWrittenOverTheEntry) {
  struct Case {
    const char* keys;
    std::string row;
    int number;
    bool created;
  };
  const Case cases[] = {
      {"2\r", kGame + " Letters", 2, false},
      {"0\r", kGame + "  ? 0", 0, false},  // entry 0 is empty: the mark stays
      {"xyz\r", kGame + "  ? xyz", 0, false},
      {"9\rMusic\r", kGame + " Musicic", 3, true},  // the echo's last two letters remain
      {"3\r  Fun, games\r", kGame + " Fun Fun, games", 3, true},  // the blanks are echoed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    work.Write("FILTYPS.DAT", CategoryRecord("Games") + CategoryRecord("Letters"));
    OpenCategoryFileForIndexing(program);
    LoadCategoryTable(program);
    program.console.ClearScreen();
    program.file_row = 5;
    program.new_category_pending = false;
    keys.Type(c.keys);
    EXPECT_EQ(AskFileCategory(program, kGame), c.number);
    EXPECT_EQ(Trimmed(5), c.row);
    EXPECT_EQ(program.new_category_pending, c.created);
    EXPECT_EQ(program.console.CursorRow(), 6);
    EXPECT_EQ(program.console.CursorColumn(), 1);
    EXPECT_EQ(work.Read("FILTYPS.DAT").size(), c.created ? 90u : 60u);
  }
}

// `CategoryCount` is kept in single precision: 32 bytes count 1.0666667, the single just
// above 32 / 30, so that number typed is no greater than the count and names category 1.
TEST_F(FileQuestionTest, TypedNumberIsComparedWithTheCountAsStored) {
  work.Write("FILTYPS.DAT", CategoryRecord("Games") + "!!");
  OpenCategoryFileForIndexing(program);
  LoadCategoryTable(program);
  program.console.ClearScreen();
  program.file_row = 5;
  keys.Type("1.0666667\r");
  EXPECT_EQ(AskFileCategory(program, kGame), 1);
  EXPECT_FALSE(program.new_category_pending);
  EXPECT_EQ(work.Read("FILTYPS.DAT").size(), 32u);
}

}  // namespace
}  // namespace dz
