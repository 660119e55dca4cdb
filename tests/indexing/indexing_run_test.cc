#include "indexing/indexing_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/catalog/catalog_fixture.h"
#include "tests/support/program_fixture.h"

namespace dz {
namespace {

using testing::CategoryRecord;
using testing::RunOutcome;

const std::string kLabelQuestion = "Do you want to print labels (Y or N )";
const std::string kNul10(10, '\0');

// The DirEntry the listing gives a file: name in 8, a blank, extension in 3, the size
// right-aligned in 10, a blank.
std::string Entry(std::string name, std::string extension, size_t size) {
  name.resize(8, ' ');
  extension.resize(3, ' ');
  std::string digits = std::to_string(size);
  return name + " " + extension + std::string(10 - digits.size(), ' ') + digits + " ";
}

// An IndexLine of a whole category and a 23-character DirEntry.
std::string Line(int category, const std::string& entry, const std::string& disk_id) {
  std::string line = NumberForm(category);
  line.resize(14, ' ');
  line += entry;
  line.resize(42, ' ');
  return line + disk_id + "\r\n";
}

std::string Label(const std::string& disk_id) {
  return "\r\n\r\n" + std::string(13, ' ') + disk_id + "\r\n\r\n\r\n\r\n";
}

class IndexingRunTest : public testing::ProgramTest {
 protected:
  RunOutcome Index() {
    return RunFlow([](Program& p) { RunIndexing(p); });
  }
  void NewDiskette() {
    std::filesystem::remove_all(diskette.Path());
    std::filesystem::create_directories(diskette.Path());
  }
};

TEST_F(IndexingRunTest, FirstRunOnAnEmptyFolder) {
  PutOnDiskette("README.TXT", 10);
  program.console.Locate(16, 51);  // where the menu leaves the cursor
  std::string question_row;
  keys.Do([&] { question_row = Trimmed(17); });
  keys.Type("n");    // no labels
  keys.Type(" ");    // the diskette is in
  keys.Type("\r");   // an empty entry: category 0
  keys.Type("n\r");  // no other diskette
  EXPECT_TRUE(Index().returned);

  EXPECT_EQ(question_row, kLabelQuestion);
  const std::string readme = Entry("README", "TXT", 10);
  EXPECT_EQ(work.Read("FILTYPS.DAT"), std::string(20, '\0') + " 1        ");
  EXPECT_EQ(work.Read("DISK1.IDX"), Line(0, readme, "DSK100- 1"));
  EXPECT_EQ(work.Read("DISK2.IDX"), Line(0, readme, "DSK100- 1"));
  EXPECT_EQ(printer.printed, "");
  EXPECT_EQ(Row(2), std::string(80, static_cast<char>(196)));
  EXPECT_EQ(Trimmed(3), readme + "  ?");  // entry 0 is empty: the mark stays
  EXPECT_EQ(Trimmed(4), "DO ANOTHER (Y or N) ? n");
  EXPECT_EQ(Trimmed(5), std::string(25, ' ') + "Please Wait --- Sorting Data");
  EXPECT_EQ(Trimmed(24), std::string(37, ' ') + "DSK100- 1");
}

// The label question is written at the cursor, where the menu or an interrupted action left
// it, by the fit rule: on the next row when the rest of the row is too short. The screen is
// not cleared for it.
TEST_F(IndexingRunTest, LabelQuestionStandsWhereTheCursorIs) {
  struct Case {
    int row, column;  // the cursor when the run starts
    int question_row, question_column;
  };
  const Case cases[] = {
      {16, 51, 17, 1},  // below the menu box
      {14, 1, 14, 1},   // where a report leaves it
      {5, 44, 5, 44},   // the question ends in column 80
      {5, 45, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cursor at " + std::to_string(c.row) + "," + std::to_string(c.column));
    program.console.ClearScreen();
    program.console.PrintText("menu");
    program.console.Locate(c.row, c.column);
    std::string question, first_row;
    keys.Do([&] {
      question = Row(c.question_row).substr(c.question_column - 1, kLabelQuestion.size());
      first_row = Trimmed(1);
    });
    EXPECT_EQ(Index().ended, EndReason::kScriptEnded);
    EXPECT_EQ(question, kLabelQuestion);
    EXPECT_EQ(first_row, "menu");
  }
}

// Only a single Y, in either case and after blanks, asks for another diskette; every
// diskette is counted, also one whose listing has no file.
TEST_F(IndexingRunTest, OnlyASingleYGoesOnWithAnotherDiskette) {
  struct Case {
    const char* answer;
    bool another;
  };
  const Case cases[] = {
      {"Y", true}, {"  y", true}, {"yes", false}, {"y ", false}, {"", false}, {"n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    std::filesystem::remove(work.PathOf("FILTYPS.DAT"));
    keys.Type("n ");
    keys.Type(std::string(c.answer) + "\r");
    if (c.another) {
      keys.Type(" n\r");
    }
    EXPECT_TRUE(Index().returned);
    EXPECT_TRUE(keys.AllAnswered());
    EXPECT_EQ(work.Read("FILTYPS.DAT").substr(20), c.another ? " 2        " : " 1        ");
  }
}

// Labels on; new categories on the spot, one of them typed beyond the next number; a
// number typed again; category 0; the table kept from one diskette to the next.
TEST_F(IndexingRunTest, TwoDiskettesWithLabelsAndNewCategories) {
  PutOnDiskette("GAME.EXE", 5000);
  PutOnDiskette("LETTER.TXT", 1234);
  PutOnDiskette("NOTES.TXT", 300);
  std::string prompt_rows, after_new_category, notes_row;
  keys.Type("Y");
  keys.Do([&] { prompt_rows = Trimmed(11) + "|" + Trimmed(12) + "|" + Trimmed(13); });
  keys.Type(" ");
  keys.Type("1\r");
  keys.Type("  Games, and more\r");  // leading blanks dropped, the name ends at the comma
  keys.Do([&] { after_new_category = Row(2); });
  keys.Type("2\r");
  keys.Type("Letters and other papers\r");
  keys.Type("2\r");
  keys.Do([&] { notes_row = Trimmed(4); });
  keys.Type(" y\r");
  keys.Do([&] {
    NewDiskette();
    PutOnDiskette("GAME.EXE", 5000);
    PutOnDiskette("PIC.BMP", 777);
    PutOnDiskette("README", 5);
  });
  keys.Type(" ");
  keys.Type("1\r");
  keys.Type("7\r");
  keys.Type("Pictures\r");
  keys.Type("0\r");
  keys.Type("N\r");
  EXPECT_TRUE(Index().returned);
  EXPECT_TRUE(keys.AllAnswered());

  EXPECT_EQ(prompt_rows, std::string(24, ' ') + "   Align Labels in Printer and|" +
                             std::string(24, ' ') + "Insert Diskette and Press Any Key|" +
                             std::string(24, ' ') + "           When Ready");
  // The picker drawn again after the first new category shows it.
  EXPECT_EQ(after_new_category.substr(0, 25), " 1 -Games                ");
  // A number typed again: its name over the entry, which stays on screen.
  EXPECT_EQ(notes_row, Entry("NOTES", "TXT", 300).substr(0, 23) + " Letters and other papers");
  EXPECT_EQ(printer.printed, Label("DSK100- 1") + Label("DSK100- 2"));

  // The first two records took NUL second fields from the buffer; record 1 carries the
  // counter of two diskettes.
  EXPECT_EQ(work.Read("FILTYPS.DAT"), CategoryRecord("Games", " 2") + "Letters and other pa" +
                                          kNul10 + CategoryRecord("Pictures").substr(0, 20) +
                                          kNul10);
  // Typed 7 with two categories: category 3 everywhere.
  const std::string index = Line(1, Entry("GAME", "EXE", 5000), "DSK100- 1") +
                            Line(2, Entry("LETTER", "TXT", 1234), "DSK100- 1") +
                            Line(2, Entry("NOTES", "TXT", 300), "DSK100- 1") +
                            Line(1, Entry("GAME", "EXE", 5000), "DSK100- 2") +
                            Line(3, Entry("PIC", "BMP", 777), "DSK100- 2") +
                            Line(0, Entry("README", "", 5), "DSK100- 2");
  EXPECT_EQ(work.Read("DISK1.IDX"), index);
  EXPECT_EQ(work.Read("DISK2.IDX"), Line(1, Entry("GAME", "EXE", 5000), "DSK100- 1") +
                                        Line(1, Entry("GAME", "EXE", 5000), "DSK100- 2") +
                                        Line(2, Entry("LETTER", "TXT", 1234), "DSK100- 1") +
                                        Line(2, Entry("NOTES", "TXT", 300), "DSK100- 1") +
                                        Line(3, Entry("PIC", "BMP", 777), "DSK100- 2") +
                                        Line(0, Entry("README", "", 5), "DSK100- 2"));
  EXPECT_EQ(program.categories.names[3], "Pictures");
  // The table is not loaded again for the second diskette: the long name stays whole.
  EXPECT_EQ(Row(2).substr(26, 25), " 2 -Letters and other pap");
  EXPECT_EQ(Row(2).substr(52, 25), " 3 -Pictures             ");
}

// A file line on row 23 is followed by a redraw before its IndexLine; with a new category
// for the same file the picker is drawn twice, and the file lines go on from the first row.
TEST_F(IndexingRunTest, FileLinesReachingRowTwentyFourRedrawThePicker) {
  std::string file;
  for (int n = 1; n <= 57; ++n) {
    file += CategoryRecord("C" + std::to_string(n));
  }
  work.Write("FILTYPS.DAT", file);  // 19 rows of cells: file lines on rows 22 and 23
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
    PutOnDiskette(name, 1);
  }
  std::string rows_before_b, rows_after_b, rows_after_c;
  keys.Type("n ");
  keys.Type("5\r");
  keys.Do([&] { rows_before_b = Trimmed(22) + "|" + Trimmed(23); });
  keys.Type("6\r");
  keys.Do([&] { rows_after_b = Trimmed(22) + "|" + Trimmed(23); });
  keys.Type("99\r");  // category 58: a row more of cells
  keys.Type("New one\r");
  keys.Do([&] { rows_after_c = Trimmed(21) + "|" + Trimmed(22) + "|" + Trimmed(23); });
  keys.Type("7\r");
  keys.Type("n\r");
  EXPECT_TRUE(Index().returned);

  const std::string a = Entry("A", "TXT", 1), b = Entry("B", "TXT", 1);
  const std::string c = Entry("C", "TXT", 1), d = Entry("D", "TXT", 1);
  EXPECT_EQ(rows_before_b, a + " C5|" + b + "  ?");
  EXPECT_EQ(rows_after_b, c + "  ?|");  // the picker drawn again: C on row 22
  // C made category 58 on row 22, reached row 23 and was drawn twice: the cells now take
  // rows 2-21 and D stands on row 23.
  EXPECT_EQ(rows_after_c.substr(0, 25), "58 -New one              ");
  EXPECT_EQ(rows_after_c.substr(rows_after_c.find('|')),
            "|" + std::string(80, '\xc4') + "|" + d + "  ?");
  EXPECT_EQ(work.Read("DISK1.IDX"), Line(5, a, "DSK100- 1") + Line(6, b, "DSK100- 1") +
                                        Line(58, c, "DSK100- 1") + Line(7, d, "DSK100- 1"));
}

// A number no category can have is refused with a beep, the entry erased and asked again
// on the same row; a fraction selects the category it rounds to, and the line carries
// that whole number.
TEST_F(IndexingRunTest, RefusedNumbersAreAskedAgainOnTheSameRow) {
  std::string file;
  for (int n = 1; n <= 150; ++n) {
    file += CategoryRecord("C" + std::to_string(n));
  }
  work.Write("FILTYPS.DAT", file);
  PutOnDiskette("GAME.EXE", 5000);
  std::string row_after_refusal;
  keys.Type("n ");
  keys.Type("151\r");
  keys.Type("150.2\r");  // above the count: would be the 151st category
  keys.Type("-1\r");
  keys.Do([&] { row_after_refusal = Trimmed(program.file_row); });
  keys.Type("2.4\r");
  keys.Type("n\r");
  EXPECT_TRUE(Index().returned);

  const std::string game = Entry("GAME", "EXE", 5000);
  EXPECT_EQ(keys.bells, 3);
  EXPECT_EQ(row_after_refusal, game + "  ?");
  EXPECT_EQ(work.Read("DISK1.IDX"), Line(2, game, "DSK100- 1"));
  EXPECT_EQ(work.Read("FILTYPS.DAT").size(), 150u * 30);
  EXPECT_EQ(program.category_count, 150);
}

// F10 and F2 act at the next step: the lines written so far stay in DISK1.IDX, but neither
// the counter of the diskette nor the sort happens, also when the key comes while the
// continuation question is answered.
TEST_F(IndexingRunTest, FunctionKeysInTheMiddleAbandonTheRun) {
  struct Case {
    const char* key;
    Action action;
    bool at_question;  // pressed while "DO ANOTHER" is answered, else at the second file
  };
  const Case cases[] = {
      {"F10", Action::kQuit, false},
      {"F2", Action::kReport, false},
      {"F10", Action::kQuit, true},
      {"F2", Action::kReport, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.at_question ? " at the question" : " at a file"));
    work.Write("FILTYPS.DAT", CategoryRecord("Games", " 4"));
    work.Write("DISK2.IDX", "sorted before\r\n");
    std::filesystem::remove(work.PathOf("DISK1.IDX"));
    PutOnDiskette("GAME.EXE", 5000);
    PutOnDiskette("LETTER.TXT", 1234);
    ArmTraps();
    keys.Type("n ");
    keys.Type("1\r");
    if (c.at_question) {
      keys.Type("1\r");
    }
    keys.Press(c.key);
    keys.Type(c.at_question ? "n\r" : "1\r");
    const RunOutcome outcome = Index();
    EXPECT_EQ(outcome.fired, c.action);
    EXPECT_TRUE(keys.AllAnswered());
    std::string lines = Line(1, Entry("GAME", "EXE", 5000), "DSK100- 5");
    if (c.at_question) {
      lines += Line(1, Entry("LETTER", "TXT", 1234), "DSK100- 5");
    }
    EXPECT_EQ(work.Read("DISK1.IDX"), lines);
    EXPECT_EQ(work.Read("DISK2.IDX"), "sorted before\r\n");
    EXPECT_EQ(work.Read("FILTYPS.DAT"), CategoryRecord("Games", " 4"));
    program.console.SetTrap(1, false);  // as the menu does before the next action
    program.console.SetTrap(2, false);
    program.console.SetTrap(10, false);
  }
}

// No diskette: the DIR step fails with drive not ready; the prompt on the file row, a key,
// and the listing is taken again. The prompt stays where no file line covers it, and the
// continuation question follows at the cursor, below it.
TEST_F(IndexingRunTest, MissingDisketteIsPromptedForAndTheListingTakenAgain) {
  const std::string prompt = "Please Insert Diskette and Press any key when ready";
  struct Case {
    bool with_file;
    std::string row3, row4, index;
  };
  const std::string game = Entry("GAME", "EXE", 5000);
  const Case cases[] = {
      {true, game + "  ? 0" + prompt.substr(14), "DO ANOTHER (Y or N) ? n",
       Line(0, game, "DSK100- 1")},
      {false, std::string(14, ' ') + prompt, "DO ANOTHER (Y or N) ? n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_file ? "a file on the diskette" : "an empty diskette");
    std::filesystem::remove(work.PathOf("FILTYPS.DAT"));
    std::filesystem::remove(work.PathOf("DISK1.IDX"));
    std::filesystem::remove_all(diskette.Path());
    keys.bells = 0;
    std::string prompt_row;
    keys.Type("n ");
    keys.Do([&] {
      prompt_row = Trimmed(3);
      NewDiskette();
      if (c.with_file) {
        PutOnDiskette("GAME.EXE", 5000);
      }
    });
    keys.Type("x");
    if (c.with_file) {
      keys.Type("0\r");
    }
    keys.Type("n\r");
    EXPECT_TRUE(Index().returned);
    EXPECT_EQ(keys.bells, 1);
    EXPECT_EQ(prompt_row, std::string(14, ' ') + prompt);
    EXPECT_EQ(Trimmed(3), c.row3);
    EXPECT_EQ(Trimmed(4), c.row4);
    EXPECT_EQ(work.Read("DISK1.IDX"), c.index);
  }
}

}  // namespace
}  // namespace dz
