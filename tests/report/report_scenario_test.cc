// The report through the real binary run headless: F2 at the menu, the printer key, the
// printout in the printer's file, and the error line of a missing index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  EXPECT_EQ(result.errors, "");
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
  // What the screen does not say goes to standard error once the screen is left.
  EXPECT_EQ(result.errors,
            "dizoruz: error 53 (file not found): open(DISK2.IDX): No such file or directory\n");
}

// disk2.idx behind DISK1.IDX (missing, of another size, or older) is made again with the
// sort before the report prints; a current one, or one without a DISK1.IDX, is printed as
// it is.
TEST(ReportScenario, AStaleSortedIndexIsSortedAgainFirst) {
  const std::string a = IndexLine(1, "ALPHA", "TXT", "10", 1);
  const std::string b = IndexLine(1, "BRAVO", "TXT", "20", 2);  // the newest diskette
  const std::string c = IndexLine(1, "CHARLY", "TXT", "2", 1);  // as long as b
  struct Case {
    const char* what;
    const char* index;   // DISK1.IDX: "ba" (b then a), or nullptr
    const char* sorted;  // disk2.idx: "a", "ac", or nullptr
    int age;             // seconds disk2.idx is older (+) or newer (-) than DISK1.IDX
    const char* printed;
  };
  const Case cases[] = {
      {"a first run ended by F10", "ba", nullptr, 0, "AB"},
      {"a run ended by F2: shorter", "ba", "a", -100, "AB"},
      {"a kill: the same size but older", "ba", "ac", 100, "AB"},
      {"current", "ba", "ac", -100, "AC"},
      {"no DISK1.IDX", nullptr, "ac", 0, "AC"},
  };
  auto lines = [&](const char* which) {
    std::string text;
    for (const char* l = which; *l; ++l) text += *l == 'a' ? a : *l == 'b' ? b : c;
    return text;
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Scenario s;
    s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("TEXTS", " 2"));
    if (t.index) s.WriteWorkFile("DISK1.IDX", lines(t.index));
    if (t.sorted) {
      s.WriteWorkFile("disk2.idx", lines(t.sorted));
      const std::time_t when = std::time(nullptr) - 1000 - t.age;
      const timespec times[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (s.work / "disk2.idx").c_str(), times, 0), 0);
      if (t.index) {
        const timespec index_times[2] = {{when + t.age, 0}, {when + t.age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (s.work / "DISK1.IDX").c_str(), index_times, 0), 0);
      }
    }
    const ScenarioResult result =
        s.Run(std::string(kToTheReport) + "wait \"Press Function Key\"\nkey Esc\n");
    EXPECT_EQ(result.status, 0) << result.screen;
    const std::string printout = s.Printout();
    for (const char* name : {"ALPHA", "BRAVO", "CHARLY"}) {
      const bool wanted = std::string(t.printed).find(name[0]) != std::string::npos;
      EXPECT_EQ(printout.find(name) != std::string::npos, wanted) << name;
    }
    // A new sorted index gets the upper-case name, as every new file does.
    EXPECT_EQ(s.ReadWorkFile(t.sorted ? "disk2.idx" : "DISK2.IDX"),
              std::string(t.printed) == "AB" ? a + b : lines(t.sorted));
  }
}

// A byte 26 in the index ends what the sort and the report read: the lines behind it are
// not printed, and the end of the program says how many bytes that was.
TEST(ReportScenario, WhatAByte26HidIsSaidAtTheEnd) {
  Scenario s;
  const std::string a = IndexLine(1, "ALPHA", "TXT", "10", 1);
  const std::string b = IndexLine(1, "BRAVO", "TXT", "20", 2);
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("TEXTS", " 2"));
  s.WriteWorkFile("DISK1.IDX", a + "\x1a" + b);
  const ScenarioResult result =
      s.Run(std::string(kToTheReport) + "wait \"Press Function Key\"\nkey Esc\n");
  EXPECT_EQ(result.status, 0) << result.screen;
  EXPECT_NE(s.Printout().find("ALPHA"), std::string::npos);
  EXPECT_EQ(s.Printout().find("BRAVO"), std::string::npos);
  EXPECT_EQ(s.ReadFile((s.root / "stderr.txt").string()),
            "dizoruz: DISK1.IDX: a byte 26 (Ctrl-Z) at byte " + std::to_string(a.size()) +
                " ends the data; the " + std::to_string(b.size()) +
                " bytes after it were not read\n");
}

}  // namespace
}  // namespace dz::testing
