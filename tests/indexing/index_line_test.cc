#include "indexing/index_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/program_fixture.h"

namespace dz {
namespace {

using testing::RunOutcome;

std::string Blanks(size_t n) { return std::string(n, ' '); }

// LETTER padded to 8, a blank, TXT, the size 1234 right-aligned in 10, a final blank.
const std::string kLetterEntry = "LETTER   TXT      1234 ";

class IndexLineTest : public testing::ProgramTest {
 protected:
  void Append(Extended category, const std::string& entry, const std::string& disk_id) {
    OpenIndexForAppending(program);
    AppendIndexLine(program, category, entry, disk_id);
  }
};

TEST_F(IndexLineTest, WorkedExampleByteForByte) {
  Append(5, kLetterEntry, "DSK100- 1");
  const std::string expected = " 5" + Blanks(12) + "LETTER" + Blanks(3) + "TXT" + Blanks(6) +
                               "1234" + Blanks(6) + "DSK100- 1" + "\r\n";
  ASSERT_EQ(expected.size(), 53u);
  EXPECT_EQ(work.Read("DISK1.IDX"), expected);
}

TEST_F(IndexLineTest, ColumnsOfTheItems) {
  struct Case {
    Extended category;
    std::string entry;
    std::string disk_id;
    size_t entry_column;
    size_t disk_id_column;
  };
  const Case cases[] = {
      {0, kLetterEntry, "DSK100- 1", 15, 43},
      {12, kLetterEntry, "DSK100- 1", 15, 43},
      {123, kLetterEntry, "DSK100- 1", 15, 43},
      {150, kLetterEntry, "DSK100- 10", 15, 43},
      {7, kLetterEntry, "DSK100- 100", 15, 43},
      {3, "SHORT    TXT ", "DSK100- 2", 15, 29},   // 13 characters: zone 29
      {3, "SHORT    TXT 1", "DSK100- 2", 15, 43},  // 14 characters reach zone 43
      {2.3f, kLetterEntry, "DSK100- 1", 29, 57},   // ' 2.299999952316284 '
  };
  std::string expected_file;
  for (const Case& c : cases) {
    SCOPED_TRACE(NumberForm(c.category) + "/" + c.entry + "/" + c.disk_id);
    const std::string before = work.Read("DISK1.IDX");
    Append(c.category, c.entry, c.disk_id);
    const std::string line = work.Read("DISK1.IDX").substr(before.size());
    EXPECT_EQ(line.substr(0, NumberForm(c.category).size()), NumberForm(c.category));
    EXPECT_EQ(line.substr(c.entry_column - 1, c.entry.size()), c.entry);
    EXPECT_EQ(line.substr(c.disk_id_column - 1), c.disk_id + "\r\n");
    // Only blanks between the items.
    std::string items = line;
    items.replace(c.disk_id_column - 1, c.disk_id.size() + 2, "");
    items.replace(c.entry_column - 1, c.entry.size(), Blanks(c.entry.size()));
    items.replace(0, NumberForm(c.category).size(), Blanks(NumberForm(c.category).size()));
    EXPECT_EQ(items, Blanks(c.disk_id_column - 1));
    expected_file = before + line;
  }
  // Every diskette reopens the file for appending: the earlier lines stay.
  EXPECT_EQ(work.Read("DISK1.IDX"), expected_file);
}

// The rig with the program's files in memory, where a write can be made to fail.
class IndexLineFaultTest : public ::testing::Test, public testing::ProgramRig {
 protected:
  IndexLineFaultTest() : ProgramRig(nullptr, testing::RigFiles::kInMemory) {}
};

// A write that fails in the middle of a line leaves no part of it in the file: a full disk
// ends the program with the apology; a drive that is not ready is prompted for on the file
// row, and the retry writes the line once, whole.
TEST_F(IndexLineFaultTest, FailedWriteLeavesNoPartOfTheLine) {
  struct Case {
    const char* what;
    int errno_value;
    bool retried;
  };
  // The apology ends the program with the handler still running: it comes last.
  const Case cases[] = {{"drive not ready", ENOMEDIUM, true}, {"disk full", ENOSPC, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory.Remove("DISK1.IDX");
    OpenIndexForAppending(program);
    AppendIndexLine(program, 1, kLetterEntry, "DSK100- 1");
    const std::string before = memory.Contents("DISK1.IDX");
    program.error_trap.Install();
    program.file_row = 7;
    program.console.ClearScreen();
    memory.InjectFault(DosOp::kWrite, c.errno_value);
    if (c.retried) {
      keys.Type("x");
    }
    const RunOutcome outcome =
        RunFlow([](Program& p) { AppendIndexLine(p, 2, kLetterEntry, "DSK100- 1"); });
    if (c.retried) {
      EXPECT_TRUE(outcome.returned);
      EXPECT_EQ(Trimmed(7), Blanks(14) + "Please Insert Diskette and Press any key when ready");
      EXPECT_EQ(memory.Contents("DISK1.IDX"), before + " 2" + before.substr(2));
    } else {
      EXPECT_EQ(outcome.ended, EndReason::kError);
      EXPECT_EQ(memory.Contents("DISK1.IDX"), before);
    }
  }
}

TEST_F(IndexLineTest, SortShowsTheMessageAndOrdersFromColumnThirteen) {
  OpenIndexForAppending(program);
  AppendIndexLine(program, 2, "ZED      COM      9000 ", "DSK100- 2");
  AppendIndexLine(program, 9, kLetterEntry, "DSK100- 10");
  AppendIndexLine(program, 1, kLetterEntry, "DSK100- 1");
  const std::string unsorted = work.Read("DISK1.IDX");
  program.console.Locate(5, 40);  // the message does not fit behind column 40
  SortIndex(program);
  EXPECT_EQ(Trimmed(6), Blanks(25) + "Please Wait --- Sorting Data");
  EXPECT_EQ(program.console.CursorRow(), 7);
  EXPECT_EQ(program.console.CursorColumn(), 1);
  const std::string lines = work.Read("DISK2.IDX");
  ASSERT_EQ(lines.size(), unsorted.size());
  EXPECT_NE(lines.find("DSK100- 1\r\n"), std::string::npos);
  EXPECT_LT(lines.find("DSK100- 1\r\n"), lines.find("DSK100- 10\r\n"));
  EXPECT_LT(lines.find("DSK100- 10\r\n"), lines.find("ZED"));
  EXPECT_EQ(work.Read("DISK1.IDX"), unsorted);  // still open, untouched
}

// Ctrl+Break ends the program at the message, a text on the screen: the sort never runs.
TEST_F(IndexLineTest, CtrlBreakEndsTheProgramAtTheSortMessage) {
  OpenIndexForAppending(program);
  AppendIndexLine(program, 1, kLetterEntry, "DSK100- 1");
  program.console.Locate(5, 1);
  program.console.Keys().Press(BreakPress());
  const RunOutcome outcome = RunFlow([](Program& p) { SortIndex(p); });
  EXPECT_EQ(outcome.ended, EndReason::kBreak);
  EXPECT_EQ(Trimmed(5), "");
  EXPECT_FALSE(work.Exists("DISK2.IDX"));
}

}  // namespace
}  // namespace dz
