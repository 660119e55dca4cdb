// The report through the real binary run headless: F2 at the menu, the printer key, the
// printout in the printer's file, and the error line of a missing index.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/catalog/catalog_fixture.h"
#include "tests/report/paper_fixture.h"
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

TEST(ReportScenario, F2PrintsTheIndexAndReturnsToTheMenu) {
  Scenario s;
  const std::vector<IndexedFile> files = {{"LETTER", "TXT", 1234, 1}, {"README", "", 80, 2}};
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("TEXTS"));
  s.WriteWorkFile("disk2.idx", IndexLine(" 1 ", files[0]) + IndexLine(" 1 ", files[1]));
  const std::string before = Today();
  const ScenarioResult result =
      s.Run(std::string(kToTheReport) + "wait \"Press Function Key\"\nkey Esc\n");
  EXPECT_EQ(result.status, 0);
  const std::string after = Today();
  const std::string printout = s.Printout();
  // The date is the machine's: that of the start, or of the end of a run over midnight.
  const std::vector<std::string> lines = PaperLines(printout);
  Paper expected;
  expected.CoverPage(lines.size() > 34 && lines[34] == Spaces(34) + after ? after : before);
  expected.Section(1, "TEXTS ", 27, files, "1314");
  expected.TableOfContents(1, {{PadRight("TEXTS", 20), " 1 ", "2", "1314", "1"}}, "1314", "2");
  ExpectSamePaper(printout, expected.Bytes());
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
