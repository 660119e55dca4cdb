// The indexing run as a user meets it: F1 at the menu, through the real binary run
// headless, with drive A: on a folder and the printer on a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scenario.h"

namespace dz {
namespace {

using testing::Scenario;
using testing::ScreenRow;

std::string Blank(int n) { return std::string(n, ' '); }

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// From the title screen to the label question.
const std::string kStart =
    "key Enter\n"
    "wait \"Press Function Key\"\n"
    "key F1\n"
    "wait \"Do you want to print labels (Y or N )\"\n";

// What the DIR listing gives GAME.EXE of 5000 bytes and LETTER.TXT of 1234 bytes.
const std::string kGame = "GAME     EXE      5000 ";
const std::string kLetter = "LETTER   TXT      1234 ";

std::string Line(const std::string& category, const std::string& entry,
                 const std::string& disk_id) {
  return " " + category + Blank(13 - static_cast<int>(category.size())) + entry + Blank(5) +
         disk_id + "\r\n";
}

TEST(IndexingScenario, FirstRunFromTheMenuAndBackToIt) {
  Scenario s;
  s.PutOnDiskette("GAME.EXE", 5000);
  const std::string question = (s.root / "question.txt").string();
  const std::string menu = (s.root / "menu.txt").string();
  const auto result = s.Run(kStart + "dump " + question +
                            "\n"
                            "type \"n\"\n"
                            "wait \"When Ready\"\n"
                            "type \" \"\n"
                            "wait \"GAME\"\n"
                            "type \"0\\r\"\n"
                            "wait \"DO ANOTHER (Y or N) \"\n"
                            "type \"n\\r\"\n"
                            "wait \"Press Function Key\"\n"
                            "dump " +
                            menu + "\nkey Esc\n");
  EXPECT_EQ(result.status, 0);
  // Below the menu box, where the menu left the cursor.
  EXPECT_EQ(Trimmed(ScreenRow(s.ReadFile(question), 17)), "Do you want to print labels (Y or N )");
  EXPECT_NE(ScreenRow(s.ReadFile(menu), 14).find("<F10>-Quit-Return to DOS"), std::string::npos);
  EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), std::string(20, '\0') + " 1        ");
  EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"), Line("0", kGame, "DSK100- 1"));
  EXPECT_EQ(s.ReadWorkFile("DISK2.IDX"), Line("0", kGame, "DSK100- 1"));
  EXPECT_FALSE(std::filesystem::exists(s.printer));  // labels off: nothing printed
}

// The same diskette indexed twice, with labels: its files twice, under two DiskIds.
TEST(IndexingScenario, SameDisketteTwiceWithLabels) {
  Scenario s;
  s.PutOnDiskette("GAME.EXE", 5000);
  const std::string picker = (s.root / "picker.txt").string();
  const auto result = s.Run(kStart +
                            "type \"y\"\n"
                            "wait \"Align Labels in Printer and\"\n"
                            "type \" \"\n"
                            "wait \"GAME\"\n"
                            "type \"1\\r\"\n"
                            "type \"Games\\r\"\n"
                            "wait \"DO ANOTHER (Y or N) \"\n"
                            "type \"Y\\r\"\n"
                            "wait \"When Ready\"\n"
                            "type \" \"\n"
                            "wait \"GAME\"\n"
                            "dump " +
                            picker +
                            "\n"
                            "type \"1\\r\"\n"
                            "wait \"DO ANOTHER (Y or N) \"\n"
                            "type \"n\\r\"\n"
                            "wait \"Press Function Key\"\n"
                            "key Esc\n");
  EXPECT_EQ(result.status, 0);
  const std::string screen = s.ReadFile(picker);
  EXPECT_EQ(Trimmed(ScreenRow(screen, 2)), " 1 -Games" + Blank(17) + " 2 -" + Blank(22) + " 3 -");
  EXPECT_EQ(ScreenRow(screen, 4), kGame + "  ?" + Blank(54));
  EXPECT_EQ(Trimmed(ScreenRow(screen, 24)), Blank(37) + "DSK100- 2");
  const std::string label = "\r\n\r\n" + Blank(13) + "DSK100- ";
  EXPECT_EQ(s.Printout(), label + "1\r\n\r\n\r\n\r\n" + label + "2\r\n\r\n\r\n\r\n");
  EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), "Games" + Blank(15) + " 2" + Blank(8));
  EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"),
            Line("1", kGame, "DSK100- 1") + Line("1", kGame, "DSK100- 2"));
}

// F10 while the second file's number is typed: the first line stays, the diskette is not
// counted, and the sorted index is the one of the last completed run.
TEST(IndexingScenario, QuitInTheMiddleKeepsWrittenLinesOnly) {
  Scenario s;
  s.PutOnDiskette("GAME.EXE", 5000);
  s.PutOnDiskette("LETTER.TXT", 1234);
  const std::string categories = "Games" + Blank(15) + " 4" + Blank(8);
  s.WriteWorkFile("FILTYPS.DAT", categories);
  s.WriteWorkFile("DISK2.IDX", "sorted before\r\n");
  const auto result = s.Run(kStart +
                            "type \"n \"\n"
                            "wait \"GAME\"\n"
                            "type \"1\\r\"\n"
                            "wait \"LETTER\"\n"
                            "key F10\n"
                            "type \"1\\r\"\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Trimmed(ScreenRow(result.screen, 4)), "");  // cleared by the quit action
  EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"), Line("1", kGame, "DSK100- 5"));
  EXPECT_EQ(s.ReadWorkFile("DISK2.IDX"), "sorted before\r\n");
  EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), categories);
}

// No diskette in the drive: the prompt on the first file row, at column 15.
TEST(IndexingScenario, MissingDisketteIsAskedFor) {
  Scenario s;
  std::filesystem::remove_all(s.diskette);
  const std::string prompt = (s.root / "prompt.txt").string();
  const auto result = s.Run(kStart +
                            "type \"n \"\n"
                            "wait \"Please Insert Diskette\"\n"
                            "dump " +
                            prompt +
                            "\n"
                            "key F10\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Trimmed(ScreenRow(s.ReadFile(prompt), 3)),
            Blank(14) + "Please Insert Diskette and Press any key when ready");
  EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), "");
  EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"), "");
}

}  // namespace
}  // namespace dz
