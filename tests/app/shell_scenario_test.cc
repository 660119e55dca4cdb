// The shell as a user meets it: the title screen, the menu and its keys, the quit paths and
// the error line, through the real binary run headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/scenario.h"

namespace dz {
namespace {

using testing::Scenario;
using testing::ScreenRow;

std::string Times(int n, const std::string& glyph) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += glyph;
  }
  return out;
}

std::string Blank(int n) { return std::string(n, ' '); }

const char* const kMenuRows[] = {
    "╔═══════════[ D I Z O R U Z ]══════════╗", "║         Diskette Categorizer         ║",
    "║   Every file of every diskette found ║", "╠══════════════════════════════════════╣",
    "║         <F1> -Index Diskettes        ║", "║         <F2> -Print Index            ║",
    "║         <F10>-Quit-Return to DOS     ║", "║                                      ║",
    "╚════════[ Press Function Key ]════════╝",
};

void ExpectMenu(const std::string& screen) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(ScreenRow(screen, 8 + i), Blank(19) + kMenuRows[i] + Blank(21)) << "row " << 8 + i;
  }
  for (const int row : {1, 7, 17, 25}) {
    EXPECT_EQ(ScreenRow(screen, row), Blank(80)) << "row " << row;
  }
}

// Runs `script` after the title screen was left with Enter and the menu has been drawn.
struct MenuRun {
  Scenario scenario;
  std::string dump_path = (scenario.root / "screen.txt").string();
  int Run(const std::string& script) {
    return scenario.Run("key Enter\nwait \"Press Function Key\"\n" + script).status;
  }
  std::string Dumped() const { return scenario.ReadFile(dump_path); }
};

TEST(ShellScenario, TitleScreenLayout) {
  Scenario s;
  const std::string dump = (s.root / "title.txt").string();
  const auto result = s.Run("wait \"[ Press any Key ]\"\ndump " + dump + "\nkey Esc\nkey Esc\n");
  EXPECT_EQ(result.status, 0);
  const std::string title = s.ReadFile(dump);
  EXPECT_EQ(ScreenRow(title, 1), "╔" + Times(78, "═") + "╗");
  for (int row = 5; row <= 6; ++row) {
    EXPECT_EQ(ScreenRow(title, row), "║" + Blank(78) + "║") << "row " << row;
  }
  EXPECT_EQ(ScreenRow(title, 2), "║" + Blank(28) + "D  I  Z  O  R  U  Z" + Blank(31) + "║");
  EXPECT_EQ(ScreenRow(title, 23),
            "╚" + Times(30, "═") + "[ Press any Key ]" + Times(31, "═") + "╝");
  EXPECT_NE(ScreenRow(title, 8).find("Drive A: is " + s.diskette.string()), std::string::npos);
  EXPECT_NE(ScreenRow(title, 9).find("Printer LPT1: is " + s.printer.string()), std::string::npos);
  EXPECT_EQ(ScreenRow(title, 24), Blank(80));
  EXPECT_EQ(ScreenRow(title, 25), Blank(80));
}

// The lines that say where drive A: and the printer point stay inside the frame with their
// prefix whole, however long the paths; a long path is cut at its start. Without a drive
// the line says so.
TEST(ShellScenario, TitleScreenPathsStayInsideTheFrame) {
  const std::string deep = "/home/someone/projects/" + std::string(60, 'p') + "/diskettes/disk.img";
  const struct {
    const char* what;
    std::string args;
    std::string drive_line;    // row 8, without the frame and the blanks around it
    std::string printer_line;  // row 9, likewise
  } kCases[] = {
      {"long paths", "--drive-a '" + deep + "' --printer '" + deep + ".prn'",
       "Drive A: is ..." + deep.substr(deep.size() - 62),
       "Printer LPT1: is ..." + (deep + ".prn").substr(deep.size() + 4 - 57)},
      {"no drive", "--printer out.prn", "Drive A: is empty (no --drive-a given)", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.drive_on_diskette_folder = false;
    const std::string dump = (s.root / "title.txt").string();
    s.Run("wait \"[ Press any Key ]\"\ndump " + dump + "\nkey Esc\nkey Esc\n", c.args);
    const std::string title = s.ReadFile(dump);
    for (const int row : {8, 9}) {
      const std::string line = ScreenRow(title, row);
      EXPECT_TRUE(line.starts_with("║") && line.ends_with("║")) << "row " << row << ": " << line;
    }
    const auto trimmed = [&](int row) {
      std::string line = ScreenRow(title, row);
      line = line.substr(std::string("║").size(), line.size() - 2 * std::string("║").size());
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      return line;
    };
    EXPECT_EQ(trimmed(8), c.drive_line);
    if (!c.printer_line.empty()) {
      EXPECT_EQ(trimmed(9), c.printer_line);
    }
  }
}

TEST(ShellScenario, MenuLayoutAndIgnoredKeys) {
  MenuRun run;
  const int status =
      run.Run("key Enter a Up F3 F9 Shift+F5\ndump " + run.dump_path + "\nkey Esc\n");
  EXPECT_EQ(status, 0);
  ExpectMenu(run.Dumped());
}

TEST(ShellScenario, QuitPathsClearTheScreen) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"Esc at the menu", "key Enter\nwait \"Press Function Key\"\nkey Esc\n"},
      {"F10 at the menu", "key Enter\nwait \"Press Function Key\"\nkey F10\n"},
      {"Alt+F10 at the menu", "key Enter\nwait \"Press Function Key\"\nkey Alt+F10\n"},
      // The first key typed ahead leaves the title screen, the menu then reads the Esc.
      {"Esc typed ahead on the title screen", "type \"x\\e\"\n"},
      // The menu's key reads do not react to Ctrl+Break; the report clears the screen and
      // ends the program at its first text.
      {"Ctrl+Break at the menu, then F2",
       "key Enter\nwait \"Press Function Key\"\nkey Ctrl+Break\nkey a\nkey F2\n"},
  };
  for (const Case& c : cases) {
    Scenario s;
    const auto result = s.Run(c.script);
    EXPECT_EQ(result.status, 0) << c.name;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(ScreenRow(result.screen, row), Blank(80)) << c.name << ", row " << row;
    }
  }
}

TEST(ShellScenario, FunctionKeysOnTheTitleScreenAreOrdinaryKeys) {
  Scenario s;
  const std::string dump = (s.root / "menu.txt").string();
  // F10 only leaves the title screen; the menu is then drawn and waits.
  const auto result = s.Run("key F10\nwait \"Press Function Key\"\ndump " + dump + "\nkey Esc\n");
  EXPECT_EQ(result.status, 0);
  ExpectMenu(s.ReadFile(dump));
}

TEST(ShellScenario, ScriptRunningOutIsReported) {
  Scenario s;
  EXPECT_EQ(s.Run("key Enter\n").status, 3);
}

TEST(ShellScenario, PrinterFailureBeforeIndexingEndsWithTheErrorLine) {
  Scenario s;
  // A printer target in a folder that does not exist cannot be opened: a time-out.
  const auto result = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F2\n"
      "wait \"press any key\"\nkey Enter\n",
      "--printer '" + (s.root / "missing" / "lpt1.prn").string() + "'");
  EXPECT_EQ(result.status, 1);
  bool found = false;
  for (int row = 1; row <= 25; ++row) {
    const std::string line = ScreenRow(result.screen, row);
    if (line.rfind("Error 24  at pgm-ctr: ", 0) == 0) {
      found = true;
    }
  }
  EXPECT_TRUE(found) << result.screen;
}

// F1 pressed during the indexing run it started is swallowed, and forgotten when the menu
// arms its keys again: the menu then waits as drawn.
TEST(ShellScenario, RepeatedF1DuringIndexingIsForgotten) {
  Scenario s;
  const std::string dump = (s.root / "menu.txt").string();
  const auto result = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\nwait \"labels\"\nkey F1 Shift+F1 n\n"
      "wait \"When Ready\"\nkey F1 Enter\nwait \"DO ANOTHER\"\ntype \"n\\r\"\n"
      "wait \"Press Function Key\"\ndump " +
      dump + "\nkey Esc\n");
  EXPECT_EQ(result.status, 0) << result.screen;
  ExpectMenu(s.ReadFile(dump));
  EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT").substr(20, 10), " 1        ");  // one diskette
}

// F2 abandons an indexing run for a report. F1 stays held by the abandoned run, which
// never returned: in that report it starts nothing, and F10 still ends the program.
TEST(ShellScenario, AReportThatInterruptedIndexingKeepsF1Held) {
  Scenario s;
  const std::string dump = (s.root / "report.txt").string();
  const auto result = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\nwait \"labels\"\nkey n\n"
      "wait \"When Ready\"\nkey F2\nwait \"printer ready\"\nkey F1\ndump " +
      dump + "\nkey F10\n");
  EXPECT_EQ(result.status, 0) << result.screen;
  const std::string report = s.ReadFile(dump);
  EXPECT_NE(report.find("Please Get printer ready and press any key"), std::string::npos) << report;
  EXPECT_EQ(report.find("labels"), std::string::npos) << report;
  EXPECT_EQ(ScreenRow(result.screen, 11), Blank(80));  // F10 cleared the screen
}

// Makes the sample images of `make run` into `folder`, as the Makefile makes them.
bool MakeSampleImages(const std::string& folder) {
  const std::string command = std::string(DIZORUZ_SOURCE_DIR) + "/scripts/make-sample-images.sh '" +
                              folder + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The bundled sample images through the feed of `make run`: one image for every diskette
// prompt, each counted diskette traced in FEED.LOG.
TEST(ShellScenario, FeedOfTheSampleDiskettes) {
  Scenario s;
  const std::string images = (s.root / "images").string();
  if (!MakeSampleImages(images)) {
    GTEST_SKIP() << "the sample images cannot be made here (mkfs.fat, mtools, dsktrans, zip)";
  }
  s.drive_on_diskette_folder = false;
  const auto result = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\nwait \"labels\"\nkey n\n"
      "wait \"When Ready\"\nkey Enter\nwait \"? \"\ntype \"1\\rMoney\\r1\\r1\\r\"\n"
      "wait \"DO ANOTHER\"\ntype \"y\\r\"\nwait \"When Ready\"\nkey Enter\n"
      "wait \"? \"\ntype \"1\\r1\\r1\\r\"\nwait \"DO ANOTHER\"\ntype \"n\\r\"\n"
      "wait \"Press Function Key\"\nkey F10\n",
      "--feed '" + images + "'");
  EXPECT_EQ(result.status, 0) << result.screen;
  // Each counted image by its name in the feed's folder, its size and checksums.
  const std::string log = s.ReadWorkFile("FEED.LOG");
  const size_t second = log.find("\nDSK100- 2\t");
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_TRUE(log.starts_with("DSK100- 1\tBUDGET.img\t368640\t")) << log;
  EXPECT_EQ(log.substr(second + 1).find("DSK100- 2\tGAMES.img\t368640\t"), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  const std::string index = s.ReadWorkFile("DISK1.IDX");
  EXPECT_NE(index.find("MONTHLY  TXT        28      DSK100- 1\r\n"), std::string::npos) << index;
  EXPECT_NE(index.find("GUESS    BAS       101      DSK100- 2\r\n"), std::string::npos) << index;
}

// An image that cannot be read, first in the feed: passed over with its reason in FEED.LOG
// and on standard error at the end, and the next image goes in at the prompt. Given alone
// with --drive-a, the same image is the drive's media failure, its reason said at the end.
TEST(ShellScenario, AnUnreadableImageIsPassedOverInAFeedAndExplainedAlone) {
  Scenario s;
  const std::string images = (s.root / "images").string();
  if (!MakeSampleImages(images)) {
    GTEST_SKIP() << "the sample images cannot be made here (mkfs.fat, mtools, dsktrans, zip)";
  }
  s.WriteWorkFile("../images/AAA.img", "no diskette");
  s.drive_on_diskette_folder = false;
  const auto fed = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\nwait \"labels\"\nkey n\n"
      "wait \"When Ready\"\nkey Enter\nwait \"? \"\ntype \"1\\rMoney\\r1\\r1\\r\"\n"
      "wait \"DO ANOTHER\"\ntype \"n\\r\"\nwait \"Press Function Key\"\nkey F10\n",
      "--feed '" + images + "'");
  EXPECT_EQ(fed.status, 0) << fed.screen;
  const std::string log = s.ReadWorkFile("FEED.LOG");
  EXPECT_TRUE(
      log.starts_with("SKIPPED\tAAA.img\tnot a FAT volume: 11 bytes\n"
                      "DSK100- 1\tBUDGET.img\t"))
      << log;
  EXPECT_NE(fed.errors.find("dizoruz: drive A: SKIPPED " + images +
                            "/AAA.img: not a FAT volume: 11 bytes"),
            std::string::npos)
      << fed.errors;

  const auto alone = s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F1\nwait \"labels\"\nkey n\n"
      "wait \"When Ready\"\nkey Enter\nwait \"unexpected Error\"\n",
      "--drive-a '" + images + "/AAA.img'");
  EXPECT_EQ(alone.status, 1) << alone.screen;
  EXPECT_NE(alone.errors.find("dizoruz: drive A: read(" + images +
                              "/AAA.img): not a FAT volume: 11 bytes"),
            std::string::npos)
      << alone.errors;
}
}  // namespace
}  // namespace dz
