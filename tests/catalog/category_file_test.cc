#include "catalog/category_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/catalog/catalog_fixture.h"
#include "tests/support/program_fixture.h"

namespace dz {
namespace {

using testing::CategoryRecord;
using testing::RunOutcome;

class CategoryFileTest : public testing::ProgramTest {
 protected:
  void OpenAndLoad() {
    OpenCategoryFileForIndexing(program);
    LoadCategoryTable(program);
  }
};

TEST_F(CategoryFileTest, EmptyFolderGivesNoCategoriesAndCounterZero) {
  OpenAndLoad();
  EXPECT_TRUE(work.Exists("FILTYPS.DAT"));
  EXPECT_EQ(work.Read("FILTYPS.DAT"), "");
  EXPECT_EQ(program.category_count, 0);
  EXPECT_EQ(ReadDiskCounter(program), 0);

  AdvanceDiskCounter(program);
  // Record 1 now exists: a name of NUL bytes, and the counter.
  EXPECT_EQ(work.Read("FILTYPS.DAT"), std::string(20, '\0') + " 1        ");
  AdvanceDiskCounter(program);
  EXPECT_EQ(work.Read("FILTYPS.DAT"), std::string(20, '\0') + " 2        ");
}

TEST_F(CategoryFileTest, LoadTakesNamesAsStoredAndKeepsHigherEntries) {
  work.Write("FILTYPS.DAT", CategoryRecord("Games", " 4") + CategoryRecord("Letters", "XYZ") +
                                "!");  // a stray byte: 61 bytes in all
  program.categories.names[3] = "from an earlier run";
  OpenAndLoad();
  EXPECT_EQ(program.category_count, Store(61.0L / 30));
  EXPECT_EQ(program.categories.names[1], "Games               ");
  EXPECT_EQ(program.categories.names[2], "Letters             ");
  EXPECT_EQ(program.categories.names[3], "from an earlier run");
  EXPECT_EQ(ReadDiskCounter(program), 4);
}

// The new record goes over the stray byte as record 3 (3.0333 rounds to 3); its second
// field is whatever the buffer held from the last record read; the table keeps the name
// whole while the file cuts it to 20 bytes.
TEST_F(CategoryFileTest, AppendWritesNextRecordWithTheBufferSecondField) {
  work.Write("FILTYPS.DAT", CategoryRecord("Games", " 4") + CategoryRecord("Letters", "XYZ") + "!");
  OpenAndLoad();
  const std::string name = "Music and sound files of all kinds";
  EXPECT_EQ(NextCategoryNumber(program), 3);
  EXPECT_EQ(AppendCategory(program, name), 3);
  const std::string file = work.Read("FILTYPS.DAT");
  ASSERT_EQ(file.size(), 90u);
  EXPECT_EQ(file.substr(60), CategoryRecord("Music and sound file", "XYZ"));
  EXPECT_EQ(program.categories.names[3], name);
  EXPECT_EQ(program.category_count, Store(Store(61.0L / 30) + 1));

  // A short name is padded; the buffer now holds record 3's second field.
  EXPECT_EQ(AppendCategory(program, "Fun"), 4);
  EXPECT_EQ(work.Read("FILTYPS.DAT").substr(90), CategoryRecord("Fun", "XYZ"));
  EXPECT_EQ(program.categories.names[4], "Fun");
}

TEST_F(CategoryFileTest, CounterFieldReadsAsANumberAndAdvancesAsNumberText) {
  struct Case {
    std::string field;
    Extended value;
    std::string advanced;
  };
  const Case cases[] = {
      {" 1        ", 1, " 2        "},
      {"12        ", 12, " 13       "},  // written by another tool
      {" 99       ", 99, " 100      "},
      {"abc       ", 0, " 1        "},
      {std::string(10, '\0'), 0, " 1        "},
      {"999999999 ", 999999999, " 100000000"},  // ten digits do not fit: cut to 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field '" + c.field + "'");
    work.Write("FILTYPS.DAT", "Games               " + c.field + CategoryRecord("Letters"));
    OpenAndLoad();
    EXPECT_EQ(ReadDiskCounter(program), c.value);
    AdvanceDiskCounter(program);
    EXPECT_EQ(work.Read("FILTYPS.DAT"),
              "Games               " + c.advanced + CategoryRecord("Letters"));
  }
}

TEST_F(CategoryFileTest, ReportOpenReachesTheFileByItsLowerCaseNameWithTheNameViewOnly) {
  work.Write("FILTYPS.DAT", CategoryRecord("Games", " 4") + CategoryRecord("Letters"));
  OpenCategoryFileForIndexing(program);
  program.files.CloseAll();
  OpenCategoryFileForReport(program);
  CountCategories(program);
  EXPECT_EQ(program.category_count, 2);
  program.files.ReadRecord(kCategoryFile, 2);
  EXPECT_EQ(program.files.FieldText(kCategoryFile, kNameView), "Letters             ");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work.Path())) {
    ++files;
  }
  EXPECT_EQ(files, 1);  // no second file under the lower-case name
}

TEST_F(CategoryFileTest, HundredFiftyFirstRecordEndsTheProgramWithTheApology) {
  std::string file;
  for (int n = 1; n <= 151; ++n) {
    file += CategoryRecord("Category " + std::to_string(n));
  }
  work.Write("FILTYPS.DAT", file);
  program.error_trap.Install();
  const RunOutcome outcome = RunFlow([](Program& p) {
    OpenCategoryFileForIndexing(p);
    LoadCategoryTable(p);
  });
  EXPECT_EQ(outcome.ended, EndReason::kError);
  EXPECT_EQ(Trimmed(1), "An unexpected Error has occured -- Sorry .Please try again");
  EXPECT_EQ(program.categories.names[150], CategoryRecord("Category 150").substr(0, 20));
}

}  // namespace
}  // namespace dz
