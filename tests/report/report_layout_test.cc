// The printed pages of a report, compared byte for byte with the golden printouts of
// tests/report/golden (regenerated with DIZORUZ_REGENERATE=1, see CONTRIBUTING.md).
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "report/table_of_contents.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/report/paper_check.h"
#include "tests/report/report_fixture.h"

namespace dz::testing {
namespace {

std::string Golden(const std::string& file) { return "report/golden/" + file + ".prn"; }

// `count` files named F1, F2, ... with sizes 100, 200, ...
std::vector<ListedFile> NumberedFiles(int count) {
  std::vector<ListedFile> files;
  for (int k = 1; k <= count; ++k)
    files.push_back({"F" + std::to_string(k), "COM", std::to_string(100 * k), k % 12 + 1});
  return files;
}

class ReportLayout : public ::testing::Test {
 protected:
  // Runs a report over the given files and compares its printout with a golden file.
  void ExpectReport(const std::string& categories, const std::string& index,
                    const std::string& golden) {
    rig.printer.printed.clear();
    rig.work.Write("FILTYPS.DAT", categories);
    rig.work.Write("DISK2.IDX", index);
    const RunOutcome outcome = rig.Report();
    EXPECT_TRUE(outcome.returned);
    ExpectGoldenPaper(rig.printer.printed, Golden(golden));
  }

  ReportRig rig;
};

// A section fills lines 10 to 60 of a page with files; the 51st brings the break at once,
// the totals stand on line 64 of the section's last page.
TEST_F(ReportLayout, SectionPagesBreakAfterTheFiftyFirstFile) {
  for (const int count : {1, 50, 51, 52}) {
    SCOPED_TRACE("files: " + std::to_string(count));
    ExpectReport(CategoryRecord("UTILITIES"), IndexOf(1, NumberedFiles(count)),
                 "utilities_" + std::to_string(count) + (count == 1 ? "_file" : "_files"));
  }
}

// The header name is cut after the first of two adjacent blanks that start at positions 1
// to 18, and centred on column 30 by its own length; the table of contents shows the name
// field as stored.
TEST_F(ReportLayout, PageHeaderTrimsAndCentresTheName) {
  const struct {
    std::string field;  // the 20 bytes of the name field
    std::string golden;
    std::string header_line;  // line 2 of the section page
  } kCases[] = {
      {CategoryRecord("UTILITIES").substr(0, 20), "utilities_1_file",
       std::string(24, ' ') + "**** UTILITIES  ****"},
      {CategoryRecord("SEVENTEEN-LETTERS").substr(0, 20), "header_of_17_letters",
       std::string(20, ' ') + "**** SEVENTEEN-LETTERS  ****"},
      {CategoryRecord("EIGHTEEN--LETTERS!").substr(0, 20), "header_of_18_letters",
       std::string(19, ' ') + "**** EIGHTEEN--LETTERS!   ****"},
      {CategoryRecord("WORD  PROC").substr(0, 20), "header_cut_at_two_blanks",
       std::string(27, ' ') + "**** WORD  ****"},
      {std::string(20, ' '), "header_of_blanks", std::string(29, ' ') + "****   ****"},
      {std::string(20, '\0'), "header_of_zero_bytes",
       std::string(19, ' ') + "**** " + std::string(20, '\0') + " ****"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("name field '" + c.field + "'");
    ExpectReport(c.field + std::string(10, ' '), IndexOf(1, NumberedFiles(1)), c.golden);
    EXPECT_EQ(PaperLines(rig.printer.printed).at(66 + 1), c.header_line);
  }
}

// Without a category that has files the report is the cover page and one page of the
// table of contents numbered 0; a missing index is then never opened.
TEST_F(ReportLayout, WithoutSectionsOnlyTheCoverAndOneContentsPage) {
  const struct {
    const char* what;
    bool categories_exist;
    std::string categories;
    bool index_exists;
    std::string index;
  } kCases[] = {
      {"no FILTYPS.DAT, no index", false, "", false, ""},
      {"empty FILTYPS.DAT, no index", true, "", false, ""},
      {"a partial record only", true, "ABCDE", false, ""},
      {"lines of no listed category", true, CategoryRecord("GAMES") + CategoryRecord("TEXT"), true,
       IndexOf(0, NumberedFiles(2)) + IndexOf(3, NumberedFiles(1)) + "\r\n" +
           "  LETTER   TXT      1234\r\n" + IndexOf(0.5, NumberedFiles(1))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ReportRig fresh;
    if (c.categories_exist) fresh.work.Write("FILTYPS.DAT", c.categories);
    if (c.index_exists) fresh.work.Write("DISK2.IDX", c.index);
    EXPECT_TRUE(fresh.Report().returned);
    ExpectGoldenPaper(fresh.printer.printed, Golden("no_sections"));
    EXPECT_EQ(fresh.work.Read("FILTYPS.DAT"), c.categories) << "the report writes no file";
  }
}

// Sections follow the record order and list their files in the order of the index; a
// category without lines leaves no page number unused; three-digit categories have their
// own sections; the table of contents runs over pages of 18 entries, and a page number of
// five characters fills its name line to column 80.
TEST_F(ReportLayout, EveryCategoryUpToOneHundredAndFifty) {
  std::string categories;
  for (int c = 1; c <= 150; ++c) categories += CategoryRecord("CATEGORY " + std::to_string(c));
  const ListedFile second_of_12{"ZZZ", "DOC", "7", 3};
  std::string index = IndexOf(12.5, {second_of_12});  // a fraction falls into 12
  for (int c = 150; c >= 1; --c) {
    if (c != 7) index += IndexOf(c, {{"F" + std::to_string(c), "EXE", std::to_string(c), 1}});
  }
  index += IndexOf(12, {second_of_12});
  ExpectReport(categories, index, "categories_1_to_150");
}

TEST_F(ReportLayout, ContentsPagesHoldEighteenEntries) {
  for (const int count : {18, 19}) {
    SCOPED_TRACE("entries: " + std::to_string(count));
    std::string categories, index;
    for (int c = 1; c <= count; ++c) {
      categories += CategoryRecord("CAT" + std::to_string(c + 10));
      index += IndexOf(c, {{"F", "", "10", c}});
    }
    ExpectReport(categories, index, "contents_of_" + std::to_string(count) + "_entries");
  }
}

// The estimate is the whole part of bytes / 360000, plus 1: 1, 1, 2, 2 and 3 diskettes.
TEST_F(ReportLayout, DisketteEstimates) {
  std::string categories, index;
  int category = 1;
  for (const long bytes : {0L, 359999L, 360000L, 400000L, 720000L}) {
    categories += CategoryRecord("SIZE " + std::to_string(category));
    index += IndexOf(category++, {{"DATA", "BIN", std::to_string(bytes), 1}});
  }
  ExpectReport(categories, index, "diskette_estimates");
}

// Sums are stored in single precision after every addition: 16777216 + 1 stays 16777216.
// A size field that holds no number adds 0 and its file is still listed and counted.
TEST_F(ReportLayout, ByteTotalsInSinglePrecision) {
  const std::vector<ListedFile> files = {{"BIG", "IMG", "16777216", 1},
                                         {"ONE", "TXT", "1", 1},
                                         {"SUBDIR", "", " <DIR>    ", 1},
                                         {"TWO", "TXT", "1", 2}};
  ExpectReport(CategoryRecord("MIXED"), IndexOf(1, files), "single_precision_totals");
}

// A file line takes columns 15-26, 27-36 and 42-53 of its IndexLine: a longer DiskId is
// cut, a short line gives short pieces and nothing is filled in.
TEST_F(ReportLayout, FileLinesTakeTheirColumns) {
  const struct {
    std::string index_line;
    std::string printed;
  } kCases[] = {
      {" 1            LETTER   TXT      1234      DSK100- 100",
       "LETTER   TXT---      1234---- DSK100- 100"},
      {" 1            LETTER   TXT      1234      DSK100- 1234",
       "LETTER   TXT---      1234---- DSK100- 123"},
      {" 1            LETTER   TXT        12", "LETTER   TXT---        12----"},
      {" 1            SHORT", "SHORT-------"},
      {" 1 ", "-------"},
  };
  std::string index;
  for (const auto& c : kCases) index += c.index_line + "\r\n";
  ExpectReport(CategoryRecord("LINES"), index, "file_line_columns");
  const std::vector<std::string> lines = PaperLines(rig.printer.printed);
  for (size_t k = 0; k < std::size(kCases); ++k) {
    EXPECT_EQ(lines.at(66 + 9 + k), kCases[k].printed) << kCases[k].index_line;
  }
}

// A FILTYPS.DAT of 95 bytes holds 3 categories; the 5 bytes of a fourth are never visited.
TEST_F(ReportLayout, PartialRecordIsNeverVisited) {
  std::string index;
  for (int c = 1; c <= 4; ++c)
    index += IndexOf(c, {{"FILE" + std::to_string(c), "TXT", "1000", 1}});
  ExpectReport(CategoryRecord("KIND") + CategoryRecord("KIND") + CategoryRecord("KIND") + "KIND ",
               index, "partial_record");
}

// Full stops fill the name line; a page number too long for column 80 takes some of them.
TEST(TocLeader, LeavesRoomForThePageNumber) {
  const struct {
    size_t form_length, stops;
  } kCases[] = {{3, 55}, {4, 55}, {5, 55}, {6, 54}, {7, 53}, {60, 0}, {70, 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(TocLeaderLength(c.form_length), c.stops) << "number form of " << c.form_length;
  }
}

}  // namespace
}  // namespace dz::testing
