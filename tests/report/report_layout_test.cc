// The printed pages of a report, compared byte for byte with the expected printout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/table_of_contents.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/report/paper_fixture.h"
#include "tests/report/report_fixture.h"

namespace dz::testing {
namespace {

std::string PageForm(int page) { return " " + std::to_string(page) + " "; }

// `count` files named F1, F2, ... with sizes 100, 200, ...
std::vector<IndexedFile> NumberedFiles(int count) {
  std::vector<IndexedFile> files;
  for (int k = 1; k <= count; ++k)
    files.push_back({"F" + std::to_string(k), "COM", 100L * k, k % 12 + 1});
  return files;
}

std::string IndexOf(std::string_view category_form, const std::vector<IndexedFile>& files) {
  std::string index;
  for (const IndexedFile& file : files) index += IndexLine(category_form, file);
  return index;
}

long SumOf(const std::vector<IndexedFile>& files) {
  long sum = 0;
  for (const IndexedFile& file : files) sum += file.size;
  return sum;
}

class ReportLayout : public ::testing::Test {
 protected:
  // Runs a report over the given files and compares its printout with `expected`.
  void ExpectReport(const std::string& categories, const std::string& index, const Paper& paper) {
    rig.work.Write("FILTYPS.DAT", categories);
    rig.work.Write("DISK2.IDX", index);
    const RunOutcome outcome = rig.Report();
    EXPECT_TRUE(outcome.returned);
    ExpectSamePaper(rig.printer.printed, paper.Bytes());
  }

  ReportRig rig;
  Paper expected;
};

// A section fills lines 10 to 60 of a page with files; the 51st brings the break at once,
// the totals stand on line 64 of the section's last page.
TEST_F(ReportLayout, SectionPagesBreakAfterTheFiftyFirstFile) {
  for (const int count : {1, 50, 51, 52}) {
    SCOPED_TRACE("files: " + std::to_string(count));
    rig.printer.printed.clear();
    expected = Paper();
    const std::vector<IndexedFile> files = NumberedFiles(count);
    const long bytes = SumOf(files);
    expected.CoverPage("03-05-2003");
    const int next = expected.Section(1, "UTILITIES ", 25, files, std::to_string(bytes));
    expected.TableOfContents(next - 1,
                             {{PadRight("UTILITIES", 20), PageForm(1), std::to_string(count),
                               std::to_string(bytes), "1"}},
                             std::to_string(bytes), std::to_string(count));
    ExpectReport(CategoryRecord("UTILITIES"), IndexOf(" 1 ", files), expected);
  }
}

// The header name is cut after the first of two adjacent blanks that start at positions 1
// to 18, and centred on column 30 by its own length; the table of contents shows the name
// field as stored.
TEST_F(ReportLayout, PageHeaderTrimsAndCentresTheName) {
  const struct {
    std::string field;  // the 20 bytes of the name field
    std::string header_name;
    int column;
  } kCases[] = {
      {PadRight("UTILITIES", 20), "UTILITIES ", 25},
      {PadRight("SEVENTEEN-LETTERS", 20), "SEVENTEEN-LETTERS ", 21},
      {PadRight("EIGHTEEN--LETTERS!", 20), PadRight("EIGHTEEN--LETTERS!", 20), 20},
      {PadRight("WORD  PROC", 20), "WORD ", 28},
      {Spaces(20), " ", 30},
      {std::string(20, '\0'), std::string(20, '\0'), 20},
  };
  const std::vector<IndexedFile> files = NumberedFiles(1);
  for (const auto& c : kCases) {
    SCOPED_TRACE("name field '" + c.field + "'");
    rig.printer.printed.clear();
    expected = Paper();
    expected.CoverPage("03-05-2003");
    expected.Section(1, c.header_name, c.column, files, "100");
    expected.TableOfContents(1, {{c.field, PageForm(1), "1", "100", "1"}}, "100", "1");
    ExpectReport(c.field + Spaces(10), IndexOf(" 1 ", files), expected);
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
       IndexOf(" 0 ", NumberedFiles(2)) + IndexOf(" 3 ", NumberedFiles(1)) + "\r\n" +
           "  LETTER   TXT      1234\r\n" + IndexOf(" .5 ", NumberedFiles(1))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ReportRig fresh;
    if (c.categories_exist) fresh.work.Write("FILTYPS.DAT", c.categories);
    if (c.index_exists) fresh.work.Write("DISK2.IDX", c.index);
    Paper paper;
    paper.CoverPage("03-05-2003");
    paper.TableOfContents(0, {}, "0", "0");
    EXPECT_TRUE(fresh.Report().returned);
    ExpectSamePaper(fresh.printer.printed, paper.Bytes());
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
  const IndexedFile second_of_12{"ZZZ", "DOC", 7, 3};
  std::string index = IndexLine(" 12.5 ", second_of_12);  // a fraction falls into 12
  for (int c = 150; c >= 1; --c) {
    if (c != 7)
      index += IndexLine(" " + std::to_string(c) + " ", {"F" + std::to_string(c), "EXE", c, 1});
  }
  index += IndexLine(" 12 ", second_of_12);

  expected.CoverPage("03-05-2003");
  std::vector<Paper::Entry> entries;
  int page = 1;
  long grand = 0;
  for (int c = 1; c <= 150; ++c) {
    if (c == 7) continue;
    const std::string name = "CATEGORY " + std::to_string(c);
    std::vector<IndexedFile> files;
    if (c == 12) files.push_back(second_of_12);
    files.push_back({"F" + std::to_string(c), "EXE", c, 1});
    if (c == 12) files.push_back(second_of_12);
    const long bytes = SumOf(files);
    grand += bytes;
    entries.push_back({PadRight(name, 20), PageForm(page), std::to_string(files.size()),
                       std::to_string(bytes), "1"});
    // "CATEGORY 1 " to "CATEGORY 150 ": 11 to 13 characters, all from column 24.
    page = expected.Section(page, name + " ", 24, files, std::to_string(bytes));
  }
  expected.TableOfContents(149, entries, std::to_string(grand), "151");
  ExpectReport(categories, index, expected);
}

TEST_F(ReportLayout, ContentsPagesHoldEighteenEntries) {
  for (const int count : {18, 19}) {
    SCOPED_TRACE("entries: " + std::to_string(count));
    rig.printer.printed.clear();
    expected = Paper();
    expected.CoverPage("03-05-2003");
    std::string categories, index;
    std::vector<Paper::Entry> entries;
    for (int c = 1; c <= count; ++c) {
      const std::string name = "CAT" + std::to_string(c + 10);  // 5 characters
      categories += CategoryRecord(name);
      const IndexedFile file{"F", "", 10, c};
      index += IndexLine(" " + std::to_string(c) + " ", file);
      expected.Section(c, name + " ", 27, {file}, "10");
      entries.push_back({PadRight(name, 20), PageForm(c), "1", "10", "1"});
    }
    expected.TableOfContents(count, entries, std::to_string(10 * count), std::to_string(count));
    ExpectReport(categories, index, expected);
  }
}

// The estimate is the whole part of bytes / 360000, plus 1.
TEST_F(ReportLayout, DisketteEstimates) {
  const struct {
    long bytes;
    const char* diskettes;
  } kCases[] = {{0, "1"}, {359999, "1"}, {360000, "2"}, {400000, "2"}, {720000, "3"}};
  std::string categories, index;
  std::vector<Paper::Entry> entries;
  expected.CoverPage("03-05-2003");
  int page = 1;
  long grand = 0;
  for (const auto& c : kCases) {
    const std::string name = "SIZE " + std::to_string(page);  // "SIZE 1 " from column 26
    const IndexedFile file{"DATA", "BIN", c.bytes, 1};
    categories += CategoryRecord(name);
    index += IndexLine(" " + std::to_string(page) + " ", file);
    entries.push_back(
        {PadRight(name, 20), PageForm(page), "1", std::to_string(c.bytes), c.diskettes});
    page = expected.Section(page, name + " ", 26, {file}, std::to_string(c.bytes));
    grand += c.bytes;
  }
  expected.TableOfContents(page - 1, entries, std::to_string(grand), "5");
  ExpectReport(categories, index, expected);
}

// Sums are stored in single precision after every addition: 16777216 + 1 stays 16777216.
// A size field that holds no number adds 0 and its file is still listed and counted.
TEST_F(ReportLayout, ByteTotalsInSinglePrecision) {
  const std::vector<IndexedFile> files = {{"BIG", "IMG", 16777216, 1},
                                          {"ONE", "TXT", 1, 1},
                                          {"SUBDIR", "", 0, 1, " <DIR>"},
                                          {"TWO", "TXT", 1, 2}};
  expected.CoverPage("03-05-2003");
  expected.Section(1, "MIXED ", 27, files, "16777216");
  expected.TableOfContents(1, {{PadRight("MIXED", 20), PageForm(1), "4", "16777216", "47"}},
                           "16777216", "4");
  ExpectReport(CategoryRecord("MIXED"), IndexOf(" 1 ", files), expected);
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
  expected.CoverPage("03-05-2003");
  expected.PageHeader(1, "LINES ", 27);
  for (const auto& c : kCases) {
    index += c.index_line + "\r\n";
    expected.Line(c.printed);
  }
  expected.Blank(54 - 5);
  expected.SectionTotals("2480", "5");
  expected.Blank(2);
  expected.TableOfContents(1, {{PadRight("LINES", 20), PageForm(1), "5", "2480", "1"}}, "2480",
                           "5");
  ExpectReport(CategoryRecord("LINES"), index, expected);
}

// A FILTYPS.DAT of 95 bytes holds 3 categories; the 5 bytes of a fourth are never visited.
TEST_F(ReportLayout, PartialRecordIsNeverVisited) {
  std::string index;
  expected.CoverPage("03-05-2003");
  std::vector<Paper::Entry> entries;
  for (int c = 1; c <= 4; ++c) {
    const IndexedFile file{"FILE" + std::to_string(c), "TXT", 1000, 1};
    index += IndexLine(" " + std::to_string(c) + " ", file);
    if (c <= 3) {
      expected.Section(c, "KIND ", 28, {file}, "1000");
      entries.push_back({PadRight("KIND", 20), PageForm(c), "1", "1000", "1"});
    }
  }
  expected.TableOfContents(3, entries, "3000", "3");
  ExpectReport(CategoryRecord("KIND") + CategoryRecord("KIND") + CategoryRecord("KIND") + "KIND ",
               index, expected);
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
