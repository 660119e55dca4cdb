// The printer fails in the middle of a report or of a label and comes back: the prompt, a
// key, and the printout is the one of an undisturbed run with only the failed line printed
// again, from the column where the failure left the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "printers/printer_targets.h"
#include "tests/robustness/robust_fixture.h"
#include "tests/robustness/small_disk.h"
#include "tests/support/printer_commands.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

// The printout of a run whose printer refused byte `n` of `reference` and was mended at the
// prompt: the bytes before the failure, then the failed line once more, then the rest
// exactly as in `reference`. The repeat starts at the column the failure left, so the
// channel's own rules may break it (a line end before an item that no longer fits, or
// before a column move behind that column) and a column move writes fewer blanks; runs of
// blanks are therefore compared as one.
::testing::AssertionResult RepeatsOnlyTheFailedLine(const std::string& reference, size_t n,
                                                    const std::string& printed) {
  const size_t before = n >= 2 ? reference.rfind("\r\n", n - 2) : std::string::npos;
  const size_t line_start = before == std::string::npos ? 0 : before + 2;
  const size_t pair = reference.find("\r\n", n == 0 ? 0 : n - 1);
  const size_t line_end = pair == std::string::npos ? reference.size() : pair + 2;
  const std::string after = reference.substr(line_end);
  if (printed.size() < n + after.size() || printed.compare(0, n, reference, 0, n) != 0 ||
      printed.compare(printed.size() - after.size(), after.size(), after) != 0) {
    return ::testing::AssertionFailure()
           << "failure at byte " << n << ": the printout differs outside the failed line";
  }
  // The failed line and its repeat, each without line ends and with runs of blanks as one.
  const auto body = [](std::string text, int& line_ends) {
    line_ends = 0;
    for (size_t at; (at = text.find("\r\n")) != std::string::npos; ++line_ends) {
      text.erase(at, 2);
    }
    for (size_t at; (at = text.find("  ")) != std::string::npos;) {
      text.erase(at, 1);
    }
    return text;
  };
  int line_ends = 0;
  int repeat_ends = 0;
  const std::string line = body(reference.substr(line_start, line_end - line_start), line_ends);
  // What the failure kept from the paper, without the line's CR LF.
  const size_t unprinted =
      line_end >= n + 2 ? body(reference.substr(n, line_end - 2 - n), line_ends).size() : 0;
  const std::string repeated = printed.substr(n, printed.size() - n - after.size());
  const std::string repeat = body(repeated, repeat_ends);
  const bool fits = repeat.size() >= unprinted && repeat.size() <= line.size() &&
                    line.compare(line.size() - repeat.size(), repeat.size(), repeat) == 0 &&
                    repeat_ends >= 1 && repeat_ends <= 3;
  if (fits) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "failure at byte " << n << ": the line \"" << line
                                       << "\" came out again as \"" << repeated << "\"";
}

std::string Record(std::string name, std::string second = {}) {
  name.resize(20, ' ');
  second.resize(10, ' ');
  return name + second;
}

// Three categories; the first fills a page and goes on to a second, the third has no file.
struct Catalogue {
  std::string categories;  // FILTYPS.DAT
  std::string index;       // disk2.idx
};
Catalogue ThreeCategories() {
  Catalogue c;
  c.categories = Record("LETTERS", " 2") + Record("PROGRAMS") + Record("EMPTY");
  for (int i = 0; i < 53; ++i) {
    c.index += " 1            L" + std::to_string(1000 + i) + "    TXT      " +
               std::to_string(100 + i) + "  3-07-89   5:02p  DSK100- 1\r\n";
  }
  c.index += " 2            HELLO    BAS       880  3-07-89   5:02p  DSK100- 2\r\n";
  return c;
}

void PutCatalogue(const TempDir& work) {
  const Catalogue c = ThreeCategories();
  work.Write("FILTYPS.DAT", c.categories);
  work.Write("disk2.idx", c.index);
}

// A report after an indexing run installed the recovery handler.
std::string PrintReport(Rig& rig) {
  PutCatalogue(rig.work);
  rig.program.error_trap.Install();
  rig.keys.Press("Enter");  // the printer is ready
  RunReport(rig.program);
  return rig.printer.printed;
}

constexpr int kStatuses[] = {kErrOutOfPaper, kErrDeviceIo, kErrPrinterTimeout};

TEST(PrinterFailureTest, ReportGoesOnAfterThePrinterComesBack) {
  Rig undisturbed;
  const std::string reference = PrintReport(undisturbed);
  ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 5 * 66);
  // Every 11th byte, so that failures fall on every kind of line and column.
  for (size_t n = 0; n < reference.size(); n += 11) {
    SCOPED_TRACE("refused byte " + std::to_string(n));
    Rig rig;
    const int status = kStatuses[n % 3];
    rig.printer.FailAfter(n, status);
    rig.keys.mend = [&] {
      EXPECT_EQ(rig.Trimmed(10), std::string(29, ' ') + "Turn printer on and press any key");
      rig.printer.Mend();
    };
    PrintReport(rig);
    ASSERT_EQ(rig.keys.mended, 1);
    ASSERT_TRUE(RepeatsOnlyTheFailedLine(reference, n, rig.printer.printed));
  }
}

// Two diskettes with labels; the printer fails somewhere in the labels.
std::string IndexWithLabels(Rig& rig, std::string* index = nullptr) {
  rig.work.Write("FILTYPS.DAT", Record("LETTERS"));
  rig.PutOnDiskette("A.TXT", 10);
  rig.PutOnDiskette("B.TXT", 20);
  rig.keys.Type("Yx1\r1\rY\rx1\r1\rN\r");
  RunIndexing(rig.program);
  if (index != nullptr) {
    *index = rig.work.Read("DISK1.IDX");
  }
  return rig.printer.printed;
}

TEST(PrinterFailureTest, LabelGoesOnAfterThePrinterComesBack) {
  Rig undisturbed;
  std::string reference_index;
  const std::string reference = IndexWithLabels(undisturbed, &reference_index);
  ASSERT_EQ(reference, "\r\n\r\n" + std::string(13, ' ') + "DSK100- 1\r\n\r\n\r\n\r\n" +
                           "\r\n\r\n" + std::string(13, ' ') + "DSK100- 2\r\n\r\n\r\n\r\n");
  for (size_t n = 0; n < reference.size(); ++n) {
    SCOPED_TRACE("refused byte " + std::to_string(n));
    Rig rig;
    rig.printer.FailAfter(n, kStatuses[n % 3]);
    rig.keys.mend = [&] { rig.printer.Mend(); };
    std::string index;
    const std::string printed = IndexWithLabels(rig, &index);
    ASSERT_EQ(rig.keys.mended, 1);
    ASSERT_TRUE(RepeatsOnlyTheFailedLine(reference, n, printed));
    EXPECT_EQ(index, reference_index);
  }
}

// The printer is a real file on a disk that fills up: out of paper at the byte that did not
// fit, and once there is room again the printout goes on with the failed line printed again,
// exactly as for a printer that runs out of paper. The file already holds bytes up to a few
// before the end of a page of the disk, so the disk fills at a byte of the test's choosing.
TEST(PrinterFailureTest, PrinterFileOnAFullDiskFailsAtTheByteThatDidNotFit) {
  Rig undisturbed;
  const std::string report = PrintReport(undisturbed);
  Rig undisturbed_labels;
  const std::string labels = IndexWithLabels(undisturbed_labels);
  ASSERT_GT(report.size(), 4096u);
  const struct {
    const char* what;
    size_t spare;  // bytes left free on the disk
    size_t fits;   // bytes of the printout that fit into the last page of the file
    bool labels;
  } kCases[] = {
      {"report, disk full at once", 0, 0, false},
      {"report, full in a line of the first page", 0, 1500, false},
      {"report, a page of the disk free", 4096, 0, false},
      {"labels, disk full at once", 0, 0, true},
      // The DiskId line fails after "DSK1": its start column lies behind, so the label is
      // one line longer.
      {"labels, full in the DiskId line", 0, 21, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    SmallDisk disk(folder.PathOf("disk"), 64);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here";
    }
    const std::string earlier = c.fits == 0 ? "" : std::string(4096 - c.fits, 'e');
    folder.Write("disk/LPT1.PRN", earlier);
    disk.Fill(c.spare);
    std::unique_ptr<PrinterPort> target = MakePrinterTarget(folder.PathOf("disk/LPT1.PRN"));
    Rig rig(target.get());
    size_t failed_at = 0;
    rig.keys.mend = [&] {
      EXPECT_EQ(rig.Trimmed(10), std::string(29, ' ') + "Turn printer on and press any key");
      failed_at = folder.Read("disk/LPT1.PRN").size() - earlier.size();
      disk.Free();
    };
    if (c.labels) {
      IndexWithLabels(rig);
    } else {
      PrintReport(rig);
    }
    target.reset();
    EXPECT_EQ(rig.keys.mended, 1);
    EXPECT_EQ(failed_at, c.spare + c.fits);
    const std::string printed = folder.Read("disk/LPT1.PRN");
    ASSERT_EQ(printed.substr(0, earlier.size()), earlier);
    EXPECT_TRUE(RepeatsOnlyTheFailedLine(c.labels ? labels : report, failed_at,
                                         printed.substr(earlier.size())));
    if (c.fits == 21) {
      EXPECT_EQ(printed.substr(earlier.size(), 47), "\r\n\r\n" + std::string(13, ' ') + "DSK1\r\n" +
                                                        std::string(13, ' ') + "DSK100- 1\r\n");
    }
  }
}

// A report before any indexing run, with the printer file on a disk that is already full,
// fails at the cover page's first byte as a full device does: the error line on row 13, right
// under the printer prompt, and nothing of "Processing Index".
TEST(PrinterFailureTest, AFullDiskBeforeAnyIndexingRunEndsUnderThePrinterPrompt) {
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "/dev/full" : "a file on a full disk");
    Scenario s;
    SmallDisk disk((s.root / "disk").string(), 64);
    if (!device && !disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here";
    }
    const Catalogue catalogue = ThreeCategories();
    s.WriteWorkFile("FILTYPS.DAT", catalogue.categories);
    s.WriteWorkFile("disk2.idx", catalogue.index);
    disk.Fill();
    const std::string paper = device ? "/dev/full" : (s.root / "disk/LPT1.PRN").string();
    const ScenarioResult result = s.Run(
        "key Enter\nwait \"Press Function Key\"\nkey F2\nwait \"Please Get printer\"\n"
        "key Enter\n",
        "--printer '" + paper + "'");
    EXPECT_EQ(result.status, 1) << result.screen;
    EXPECT_EQ(ScreenRow(result.screen, 12), std::string(80, ' ')) << result.screen;
    EXPECT_EQ(ScreenRow(result.screen, 13).substr(0, 22), "Error 27  at pgm-ctr: ")
        << result.screen;
    EXPECT_EQ(result.screen.find("Processing Index"), std::string::npos) << result.screen;
    EXPECT_EQ(result.errors,
              "dizoruz: error 27 (out of paper): print(" + paper + "): No space left on device\n");
    disk.Free();
  }
}

// A report handed to a command that fails: before any indexing run the error line (exit
// status 1); the command's last error lines on standard error at the end. A command that
// takes every byte and ends well prints the report as a file would.
TEST(PrinterFailureTest, ACommandThatFailsTheReportIsAPrinterFailure) {
  const char* const script =
      "key Enter\nwait \"Press Function Key\"\nkey F2\nwait \"press any key\"\nkey Enter\n"
      "wait \"Press Function Key\"\nkey F10\n";
  Scenario s;
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("TEXTS"));
  s.WriteWorkFile("disk2.idx", " 1            A        TXT        10      DSK100- 1\r\n");
  const std::string out = (s.root / "OUT").string();
  const ScenarioResult failed =
      s.Run(script,
            "--printer '|cat > " + out + "; echo out of toner >&2; echo call service >&2; exit 4'");
  EXPECT_EQ(failed.status, 1) << failed.screen;
  EXPECT_NE(failed.screen.find("Error 57"), std::string::npos) << failed.screen;
  const std::string said = s.ReadFile((s.root / "stderr.txt").string());
  EXPECT_NE(said.find("the command ended with status 4; it said: out of toner / call service"),
            std::string::npos)
      << said;
  const std::string printed = s.ReadFile(out);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n') % 66, 0) << "whole pages";

  const ScenarioResult good = s.Run(script, "--printer '|cat > " + out + "'");
  EXPECT_EQ(good.status, 0) << good.screen;
  EXPECT_EQ(s.ReadFile(out), printed);
  EXPECT_EQ(s.ReadFile((s.root / "stderr.txt").string()), "");
}

// The labels of a run handed to a command that fails at the end of the run: the printer
// prompt, and after the key the whole run's labels go to the command again.
TEST(PrinterFailureTest, ARunsLabelsGoWholeToTheCommandAgainAfterItFailed) {
  Rig undisturbed;
  const std::string labels = IndexWithLabels(undisturbed);
  TempDir dir;
  const std::string out = dir.PathOf("OUT"), flag = dir.PathOf("FLAG");
  PipePrinterTarget pipe("if [ -e '" + flag + "' ]; then cat > '" + out + "'; else touch '" + flag +
                         "'; cat > /dev/null; echo jammed >&2; exit 1; fi");
  Rig rig(&pipe);
  IndexWithLabels(rig);
  EXPECT_EQ(rig.keys.mended, 1) << "the printer prompt, once";
  EXPECT_NE(rig.Screen().find("Turn printer on and press any key"), std::string::npos)
      << rig.Screen();
  EXPECT_EQ(dir.Read("OUT"), labels);
  ASSERT_EQ(pipe.Problems().size(), 1u);
  EXPECT_NE(pipe.Problems()[0].find("ended with status 1; it said: jammed"), std::string::npos);
}

// A report handed to a command that takes none of it for the patience (the printer behind it
// is off): the printer prompt, as for a printer that is off, and after the key the report
// goes on to the same command, which prints it once. The report fits into the pipe, so the
// wait that gives up is the one for the command to empty it at the end of the job.
TEST(PrinterFailureTest, ACommandThatTakesNothingForItsPatienceIsAPrinterThatIsOff) {
  Rig undisturbed;
  const std::string report = PrintReport(undisturbed);
  TempDir dir;
  PrinterCommands commands(dir);
  PipePrinterTarget pipe(commands.Command(": < GATE; exec cat > '" + dir.PathOf("OUT") + "'"),
                         std::chrono::milliseconds(300));
  Rig rig(&pipe);
  rig.keys.mend = [&] {
    EXPECT_EQ(rig.Trimmed(10), std::string(29, ' ') + "Turn printer on and press any key");
    EXPECT_EQ(pipe.FailureReason().find("the command took no byte for 300 ms"), 0u)
        << pipe.FailureReason();
    EXPECT_TRUE(commands.OpenGate());
  };
  PrintReport(rig);
  EXPECT_EQ(rig.keys.mended, 1);
  EXPECT_EQ(commands.Started(), 1);
  EXPECT_TRUE(dir.Read("OUT") == report) << dir.Read("OUT").size() << " bytes of " << report.size();
  EXPECT_TRUE(pipe.Problems().empty());
}

}  // namespace
}  // namespace dz::testing
