// The report through the real binary run headless: F2 at the menu, the printer key, the
// printout in the printer's file, and the error line of a missing index.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/catalog/catalog_fixture.h"
#include "tests/report/paper_check.h"
#include "tests/report/report_fixture.h"
#include "tests/support/scenario.h"

namespace dz::testing {
namespace {

const char kToTheReport[] =
    "key Enter\nwait \"Press Function Key\"\nkey F2\nwait \"press any key\"\nkey Enter\n";

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

// The golden printout shows the date of the cover page as MM-DD-YYYY.
TEST(ReportScenario, F2PrintsTheIndexAndReturnsToTheMenu) {
  Scenario s;
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("TEXTS"));
  s.WriteWorkFile("disk2.idx", IndexOf(1, {{"LETTER", "TXT", "1234", 1}, {"README", "", "80", 2}}));
  const std::string before = Today();
  const ScenarioResult result =
      s.Run(std::string(kToTheReport) + "wait \"Press Function Key\"\nkey Esc\n");
  EXPECT_EQ(result.status, 0);
  const std::string after = Today();
  // The date is the machine's: that of the start, or of the end of a run over midnight.
  const std::string printout = s.Printout();
  ASSERT_TRUE(printout.ends_with("\r\n"));
  std::vector<std::string> lines = PaperLines(printout);
  ASSERT_GT(lines.size(), 34u);
  const std::string blanks(34, ' ');
  EXPECT_TRUE(lines[34] == blanks + before || lines[34] == blanks + after) << lines[34];
  lines[34] = blanks + "MM-DD-YYYY";
  ExpectGoldenPaper(PaperBytes(lines), "report/golden/report_from_the_menu.prn");
}

TEST(ReportScenario, MissingIndexBeforeAnyIndexingEndsWithTheErrorLine) {
  Scenario s;
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("TEXTS"));
  const ScenarioResult result = s.Run(kToTheReport);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ScreenRow(result.screen, 15).substr(0, 24), "Error 53  at pgm-ctr: 51");
  EXPECT_EQ(PaperLines(s.Printout()).size(), 66u) << "the cover page only";
}

}  // namespace
}  // namespace dz::testing
