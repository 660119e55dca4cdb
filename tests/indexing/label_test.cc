/*
 * Checks what a diskette label looks like on the printer and how its printing recovers. The first
 * test takes counters through DiskIdFor and LabelColumn to PrintLabel; the second makes the
 * printer fail partway and lets the trap from error_trap.Install bring the label to its end.
 */
#include "indexing/label.h"

#include <gtest/gtest.h>

#include <string>

#include "indexing/indexing_run.h"
#include "tests/support/program_fixture.h"

namespace dz {
namespace {

using testing::RunOutcome;

constexpr const char* kLineEnd = "\r\n";

// Two line ends, the DiskId line and three empty lines make the six. Columns count from 1, hence
// one space fewer than the column.
std::string Label(int column, const std::string& disk_id) {
  return std::string("\r\n\r\n") + std::string(column - 1, ' ') + disk_id + "\r\n\r\n\r\n\r\n";
}

class LabelTest : public testing::ProgramTest {};

TEST_F(LabelTest, SixLinesWithTheDiskIdCentredOnColumnEighteen) {
  struct Case {
    Extended disk_counter;
    const char* disk_id;
    int column;
  };
  // The counter holds the diskettes already indexed, so 8 gives number 9. The column is 18 less
  // half the DiskId's length, with halves going to the even number: 9 characters give 13.5 and so
  // 14, 11 give 12.5 and so 12.
  const Case cases[] = {
      {0, "DSK100- 1", 14},  // 13.5 rounds to 14
      {8, "DSK100- 9", 14},      {9, "DSK100- 10", 13},
      {99, "DSK100- 100", 12},  // 12.5 rounds to 12
      {999, "DSK100- 1000", 12},
  };
  std::string printed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk_id);
    const std::string disk_id = DiskIdFor(c.disk_counter);
    EXPECT_EQ(disk_id, c.disk_id);
    EXPECT_EQ(LabelColumn(disk_id), c.column);
    PrintLabel(program, disk_id);
    printed += Label(c.column, disk_id);
    EXPECT_EQ(printer.printed, printed);  // labels follow one another with nothing between
  }
}

// The recovery handler prompts, waits for a key and prints the failed line again in full:
// a line cut after "DSK" is started again behind it, after a line end.
TEST_F(LabelTest, PrinterFailingDuringALabelIsPromptedAndTheLineRetried) {
  struct Case {
    const char* what;
    size_t accepted;
    int status;
    std::string printout;
  };
  const std::string spaces(13, ' ');
  // The accepted counts are bytes: 4 of line ends, 13 spaces and 3 letters stop the second case
  // after "DSK". In the third only the last line end is outstanding, so the retry leaves no trace.
  const Case cases[] = {
      {"off from the start", 0, 24, Label(14, "DSK100- 1")},
      {"out of paper in the DiskId", 4 + 13 + 3, 27,
       std::string("\r\n\r\n") + spaces + "DSK" + kLineEnd + spaces + "DSK100- 1" +
           "\r\n\r\n\r\n\r\n"},
      {"in error on the last line end", 4 + 13 + 9 + 2 + 4, 57, Label(14, "DSK100- 1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printer.printed.clear();
    printer.FailAfter(c.accepted, c.status);
    // The bell comes with the prompt, so the printer works again before the typed key sets off the
    // retry.
    keys.on_bell = [&] { printer.Mend(); };
    keys.Type("x");
    program.error_trap.Install();
    program.console.ClearScreen();
    const RunOutcome outcome = RunFlow([](Program& p) { PrintLabel(p, "DSK100- 1"); });
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(printer.printed, c.printout);
    EXPECT_EQ(Trimmed(10), std::string(29, ' ') + "Turn printer on and press any key");
    EXPECT_TRUE(keys.AllAnswered());
  }
  // One bell for each case: no retry failed a second time.
  EXPECT_EQ(keys.bells, 3);
}

}  // namespace
}  // namespace dz
