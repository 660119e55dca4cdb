// The printer fails in the middle of a report or of a label and comes back: the prompt, a
// key, and the printout is the one of an undisturbed run with only the failed line printed
// again, from the column where the failure left the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "printers/printer_targets.h"
#include "tests/robustness/robust_fixture.h"
#include "tests/robustness/small_disk.h"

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
void PutCatalogue(const TempDir& work) {
  work.Write("FILTYPS.DAT", Record("LETTERS", " 2") + Record("PROGRAMS") + Record("EMPTY"));
  std::string index;
  for (int i = 0; i < 53; ++i) {
    index += " 1            L" + std::to_string(1000 + i) + "    TXT      " +
             std::to_string(100 + i) + "  3-07-89   5:02p  DSK100- 1\r\n";
  }
  index += " 2            HELLO    BAS       880  3-07-89   5:02p  DSK100- 2\r\n";
  work.Write("disk2.idx", index);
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

// The printer is a real file on a disk that fills up: out of paper, and once there is room
// again the bytes held back and the failed line go out. The disk fills in the middle of
// the report or just before its last bytes.
TEST(PrinterFailureTest, PrinterFileOnAFullDiskGoesOnWhenThereIsRoom) {
  Rig undisturbed;
  const std::string reference = PrintReport(undisturbed);
  ASSERT_GT(reference.size(), 4096u);
  ASSERT_LT(reference.size(), 8192u);
  for (const size_t spare : {size_t{0}, size_t{4096}}) {
    SCOPED_TRACE(std::to_string(spare) + " bytes free");
    TempDir folder;
    SmallDisk disk(folder.PathOf("disk"), 64);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here";
    }
    const std::string paper = folder.PathOf("disk/LPT1.PRN");
    disk.Fill(spare);
    std::unique_ptr<PrinterPort> target = MakePrinterTarget(paper);
    Rig rig(target.get());
    rig.keys.mend = [&] {
      EXPECT_EQ(rig.Trimmed(10), std::string(29, ' ') + "Turn printer on and press any key");
      disk.Free();
    };
    PrintReport(rig);
    EXPECT_EQ(rig.keys.mended, 1);
    const std::string printed = folder.Read("disk/LPT1.PRN");
    // The refused byte lies in the line where the printout first differs, if it does.
    const auto differ = static_cast<size_t>(
        std::mismatch(printed.begin(), printed.end(), reference.begin(), reference.end()).first -
        printed.begin());
    bool explained = printed == reference;
    const size_t before = differ >= 2 ? reference.rfind("\r\n", differ - 2) : std::string::npos;
    for (size_t n = before == std::string::npos ? 0 : before + 2; n <= differ && !explained; ++n) {
      explained = RepeatsOnlyTheFailedLine(reference, n, printed);
    }
    EXPECT_TRUE(explained) << "the printout differs from byte " << differ << " of "
                           << printed.size();
  }
}

}  // namespace
}  // namespace dz::testing
