// The report run as the user meets it: the screen, the key waits, the traps of F1 and F10,
// printer failures and a missing index, and one report after another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/report/paper_check.h"
#include "tests/report/report_fixture.h"

namespace dz::testing {
namespace {

// Two categories of five files each; the third file line of the first section is line 78
// of the printout (66 cover lines, 9 header lines, 2 file lines before it).
constexpr size_t kThirdFileLine = 66 + 9 + 2;
const char kGolden[] = "report/golden/two_sections.prn";

std::vector<ListedFile> FilesOf(const std::string& prefix) {
  std::vector<ListedFile> files;
  for (int k = 1; k <= 5; ++k)
    files.push_back({prefix + std::to_string(k), "DAT", std::to_string(1000 * k), k});
  return files;
}

class ReportRun : public ::testing::Test {
 protected:
  ReportRun() {
    std::string index;
    for (int k = 0; k < 5; ++k)
      index += IndexOf(1, {FilesOf("A")[k]}) + IndexOf(2, {FilesOf("B")[k]});
    rig.work.Write("FILTYPS.DAT", CategoryRecord("ARCHIVES") + CategoryRecord("BACKUPS"));
    rig.work.Write("DISK2.IDX", index);
    if (RegeneratingGoldenFiles()) {
      // The cases below derive their expectations from the golden printout: it is made
      // afresh first, by a report of its own.
      ReportRig fresh;
      fresh.work.Write("FILTYPS.DAT", rig.work.Read("FILTYPS.DAT"));
      fresh.work.Write("DISK2.IDX", index);
      fresh.Report();
      golden = GoldenFile(kGolden, fresh.printer.printed);
    } else {
      golden = StoredGoldenFile(kGolden);
    }
  }

  // The byte offset of a line of the golden printout.
  size_t OffsetOfLine(size_t line) { return testing::OffsetOfLine(golden, line); }
  // The golden printout up to and including a line.
  std::string GoldenThrough(size_t line) { return golden.substr(0, OffsetOfLine(line + 1)); }

  ReportRig rig;
  // The printout of a whole report; ScreenWhileThePrinterWorks compares it with the output.
  std::string golden;
};

TEST_F(ReportRun, ScreenWhileThePrinterWorks) {
  rig.screen.At(1, 1).character = 'X';
  ASSERT_TRUE(rig.Report().returned);
  ExpectGoldenPaper(rig.printer.printed, kGolden);
  EXPECT_EQ(rig.ScreenText(1, 1, 80), std::string(80, ' ')) << "the screen is cleared first";
  EXPECT_EQ(rig.ScreenText(11, 20, 42), "Please Get printer ready and press any key");
  EXPECT_EQ(rig.ScreenText(12, 33, 16), "Processing Index");
  EXPECT_EQ(rig.ScreenText(13, 35, 11), "Please Wait");
  for (int column = 35; column <= 45; ++column) {
    EXPECT_EQ(rig.screen.At(13, column).attribute, 129) << "blinking, column " << column;
  }
  EXPECT_EQ(rig.screen.At(12, 33).attribute, 7);
  EXPECT_EQ(rig.program.console.TextAttribute(), 7) << "colours after the report";
}

TEST_F(ReportRun, CoverDateCarriesItsCentury) {
  const struct {
    Date today;
    const char* printed;
  } kCases[] = {{{1999, 12, 31}, "12-31-1999"}, {{2000, 1, 2}, "01-02-2000"}};
  for (const auto& c : kCases) {
    rig.printer.printed.clear();
    rig.clock.today = c.today;
    ASSERT_TRUE(rig.Report().returned);
    EXPECT_EQ(PaperLines(rig.printer.printed).at(34), std::string(34, ' ') + c.printed);
  }
}

// F1 abandons the report for an indexing run and F10 ends the program, at the step after
// the key, also while the report waits for its printer key; the line being printed when
// the key came is finished.
TEST_F(ReportRun, FunctionKeysActByTheirTraps) {
  const struct {
    const char* what;
    const char* key;
    bool at_prompt;
    Action action;
  } kCases[] = {
      {"F1 in a section", "F1", false, Action::kIndexing},
      {"F10 in a section", "F10", false, Action::kQuit},
      {"F1 at the printer prompt", "F1", true, Action::kIndexing},
      {"F10 at the printer prompt", "F10", true, Action::kQuit},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    rig.ArmTraps();
    rig.printer.printed.clear();
    RunOutcome outcome;
    if (c.at_prompt) {
      rig.keys.Press(c.key);
      outcome = rig.Run([&] { RunReport(rig.program); });
    } else {
      rig.printer.PressWhenPrinted(OffsetOfLine(kThirdFileLine) + 5, rig.program.console.Keys(),
                                   c.key);
      outcome = rig.Report();
    }
    EXPECT_NE(outcome.fired, Action::kNone);
    EXPECT_EQ(outcome.fired, c.action);
    EXPECT_EQ(rig.printer.printed, c.at_prompt ? "" : GoldenThrough(kThirdFileLine));
  }
}

// Once an indexing run has installed the handler, a printer failure in the middle of a line
// shows the prompt, waits for a key and prints the whole line again: its first part twice,
// whichever of its pieces the failure came in.
TEST_F(ReportRun, PrinterFailureIsRetriedOnceTheHandlerIsInstalled) {
  const struct {
    const char* what;
    size_t line;    // of the golden printout, from 0
    size_t column;  // characters of the line on paper before the failure
  } kCases[] = {
      {"in the name of a file line", kThirdFileLine, 5},
      {"in the DiskId of a file line", kThirdFileLine, 33},
      {"in the totals line", 66 + 63, 10},
      {"in a table of contents entry", 66 * 3 + 8, 10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ReportRig fresh;
    fresh.work.Write("FILTYPS.DAT", rig.work.Read("FILTYPS.DAT"));
    fresh.work.Write("DISK2.IDX", rig.work.Read("DISK2.IDX"));
    fresh.program.error_trap.Install();
    fresh.printer.FailAfter(OffsetOfLine(c.line) + c.column, kErrOutOfPaper);
    fresh.keys.Press("Enter");
    fresh.keys.Do([&] { fresh.printer.Mend(); });  // the printer switched on, then the key
    fresh.keys.Press("Enter");
    EXPECT_TRUE(fresh.Run([&] { RunReport(fresh.program); }).returned);
    std::vector<std::string> expected = PaperLines(golden);
    std::string& failed = expected[c.line];
    failed = failed.substr(0, c.column) + failed;
    ExpectSamePaper(fresh.printer.printed, PaperBytes(expected));
    EXPECT_EQ(fresh.ScreenText(10, 30, 33), "Turn printer on and press any key");
    EXPECT_EQ(fresh.keys.bells, 1);
  }
}

// Before any indexing run every error takes the default path and ends the program; after
// one, a missing index brings the apology. The cover page is out before the index is opened.
TEST_F(ReportRun, ErrorsEndTheReport) {
  const struct {
    const char* what;
    bool handler_installed;
    bool index_missing;
    int printer_failure;  // fails in the third file line when not 0
    std::string message;
  } kCases[] = {
      {"missing index, no handler", false, true, 0, "Error 53  at pgm-ctr: 51"},
      {"missing index, handler", true, true, 0,
       "An unexpected Error has occured -- Sorry .Please try again"},
      {"printer failure, no handler", false, false, kErrDeviceIo, "Error 57  at pgm-ctr: 51"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ReportRig fresh;
    fresh.work.Write("FILTYPS.DAT", rig.work.Read("FILTYPS.DAT"));
    if (!c.index_missing) fresh.work.Write("DISK2.IDX", rig.work.Read("DISK2.IDX"));
    if (c.handler_installed) fresh.program.error_trap.Install();
    if (c.printer_failure)
      fresh.printer.FailAfter(OffsetOfLine(kThirdFileLine) + 5, c.printer_failure);
    const RunOutcome outcome = fresh.Report();
    EXPECT_TRUE(outcome.ended.has_value());
    EXPECT_EQ(outcome.ended, EndReason::kError);
    EXPECT_NE(fresh.RowStartingWith(c.message), 0) << "no screen row starts with: " << c.message;
    const std::string printed =
        c.index_missing ? GoldenThrough(65) : golden.substr(0, OffsetOfLine(kThirdFileLine) + 5);
    EXPECT_EQ(fresh.printer.printed, printed);
  }
}

// The report keeps room for 150 categories: files of a 151st record, which no indexing run
// writes, are an error 9 (list index out of bounds) when its section would begin.
TEST(ReportLimits, CategoryBeyondOneHundredAndFiftyIsAnError) {
  ReportRig rig;
  std::string categories;
  for (int c = 1; c <= 151; ++c) categories += CategoryRecord("C" + std::to_string(c));
  rig.work.Write("FILTYPS.DAT", categories);
  rig.work.Write("DISK2.IDX", IndexOf(151, {{"F", "", "1", 1}}));
  const RunOutcome outcome = rig.Report();
  EXPECT_TRUE(outcome.ended.has_value());
  EXPECT_NE(rig.RowStartingWith("Error 9  at pgm-ctr: 51"), 0);
}

// Every report starts afresh: after a report abandoned in the middle of a section, and after
// a whole one, the next prints the same pages from page 1.
TEST_F(ReportRun, EveryReportStartsAfresh) {
  rig.printer.PressWhenPrinted(OffsetOfLine(kThirdFileLine + 66), rig.program.console.Keys(), "F1");
  ASSERT_NE(rig.Report().fired, Action::kNone);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("report " + std::to_string(run) + " after the abandoned one");
    rig.ArmTraps();
    rig.printer.printed.clear();
    ASSERT_TRUE(rig.Report().returned);
    ExpectSamePaper(rig.printer.printed, golden);
  }
}

// Through the menu: F2 twice gives the same pages twice; F2 pressed during a report is
// swallowed and starts nothing, now or later.
TEST_F(ReportRun, TwoReportsFromTheMenu) {
  for (const char* key : {"Enter", "F2", "Enter", "F2", "Enter", "Esc"}) rig.keys.Press(key);
  rig.printer.PressWhenPrinted(OffsetOfLine(kThirdFileLine), rig.program.console.Keys(), "F2");
  EXPECT_EQ(RunProgram(rig.program), EndReason::kQuit);
  ExpectSamePaper(rig.printer.printed, golden + golden);
}

}  // namespace
}  // namespace dz::testing
