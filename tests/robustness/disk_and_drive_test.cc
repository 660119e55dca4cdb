// The disk fills up while DISK1.IDX or FILTYPS.DAT is written, and drive A: goes away in
// the middle of a run: the apology or the diskette prompt, and never a partial line or
// record in the files.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/index_layout.h"
#include "tests/robustness/robust_fixture.h"
#include "tests/robustness/small_disk.h"
#include "tests/support/scenario.h"

namespace dz::testing {
namespace {

// The IndexLine of a file whose DirEntry begins with `name`.
std::string IndexLine(int category, std::string name, const std::string& disk_id) {
  name.resize(index_layout::kDirEntryLength, ' ');
  return IndexLineText(category, name, disk_id);
}

bool ScreenShows(const Rig& rig, const std::string& text) {
  return rig.Screen().find(text) != std::string::npos;
}

// The write that fails is the first one after the program asked for the key that follows
// `before` of the keys.
struct FullDiskCase {
  const char* what;
  const char* before;  // keys after the label answer and the diskette key
  const char* after;
  int lines_kept;  // of the three files' index lines
};

TEST(DiskFullTest, TheApologyAndNoPartialLineOrRecord) {
  const FullDiskCase cases[] = {
      {"the first index line", "1\r", "2\r1\rN\r", 1},
      {"the second index line", "1\r2\r", "1\rN\r", 2},
      {"a new category", "1\r3\r", "GAMES\r1\rN\r", 1},
      {"the diskette counter", "1\r2\r1\r", "N\r", 3},
  };
  const std::string categories = CategoryRecord("LETTERS", " 4") + CategoryRecord("PROGRAMS");
  const std::string earlier = IndexLine(1, "OLD      TXT        10", "DSK100- 4");
  const std::string lines[] = {IndexLine(1, "A        TXT        10", "DSK100- 5"),
                               IndexLine(2, "B        TXT        10", "DSK100- 5"),
                               IndexLine(1, "C        TXT        10", "DSK100- 5")};
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(nullptr, RigFiles::kInMemory);
    rig.memory.Put("FILTYPS.DAT", categories);
    rig.memory.Put("DISK1.IDX", earlier);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      rig.PutOnDiskette(name, 10);
    }
    rig.keys.Type(std::string("Nx") + c.before);
    rig.keys.Do([&] { rig.memory.InjectFault(DosOp::kWrite, ENOSPC); });
    rig.keys.Type(c.after);
    EXPECT_EQ(rig.Index().ended, EndReason::kError);
    EXPECT_TRUE(ScreenShows(rig, kApology)) << rig.Screen();
    std::string expected = earlier;
    for (int i = 0; i < c.lines_kept; ++i) {
      expected += lines[i];
    }
    EXPECT_EQ(rig.memory.Contents("DISK1.IDX"), expected);
    EXPECT_EQ(rig.memory.Contents("FILTYPS.DAT"), categories);
  }
}

// A real disk of its own for the working directory, full to the last byte but for what
// the program's files already hold: the binary meets the full disk in the middle of a line
// of DISK1.IDX or of a record of FILTYPS.DAT.
TEST(DiskFullTest, RealDiskFullEndsWithTheApologyAndWholeFiles) {
  struct Case {
    const char* what;
    int categories;      // records of FILTYPS.DAT
    int earlier_lines;   // lines already in DISK1.IDX
    const char* answer;  // typed for the only file
  };
  // 77 lines of 53 bytes leave 15 bytes of the last page; 136 records leave 16.
  const Case cases[] = {
      {"DISK1.IDX", 2, 77, "1\\r"},
      {"FILTYPS.DAT", 136, 1, "137\\rGAMES\\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    SmallDisk disk(s.work.string(), 64);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here";
    }
    std::string categories;
    for (int k = 1; k <= c.categories; ++k) {
      categories += CategoryRecord("KIND " + std::to_string(k), k == 1 ? " 1" : "");
    }
    std::string earlier;
    for (int i = 0; i < c.earlier_lines; ++i) {
      earlier += IndexLine(1, "OLD      TXT        10", "DSK100- 1");
    }
    s.WriteWorkFile("FILTYPS.DAT", categories);
    s.WriteWorkFile("DISK1.IDX", earlier);
    s.WriteWorkFile("TEMP.FIL", std::string(4096, ' '));  // room for the listing
    s.PutOnDiskette("A.TXT", 10);
    disk.Fill();
    const ScenarioResult result = s.Run(
        "key Enter\nwait \"Press Function Key\"\nkey F1\ntype \"n\"\n"
        "wait \"When Ready\"\ntype \" \"\nwait \"A        TXT\"\ntype \"" +
        std::string(c.answer) + "\"\nkey Enter\nkey Enter\n");
    EXPECT_EQ(result.status, 1) << result.screen;
    EXPECT_NE(result.screen.find(kApology), std::string::npos) << result.screen;
    EXPECT_EQ(result.errors.rfind("dizoruz: error 61 (disk full): ", 0), 0u) << result.errors;
    EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"), earlier);
    EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), categories);
    disk.Free();
  }
}

// A built-in command whose output does not fit on the disk ends the run with the apology:
// DIR before anything of the diskette is asked or counted, the sort after the diskette's
// lines are in DISK1.IDX; the sorted index of the last run stays as it was.
TEST(DiskFullTest, ABuiltInCommandThatCannotWriteItsOutputEndsTheRun) {
  struct Case {
    const char* what;
    bool room_for_the_listing;
    const char* keys;  // after the diskette key
    bool answered;     // the diskette's line reached DISK1.IDX and it was counted
  };
  const Case cases[] = {
      {"DIR", false, "", false},
      {"the sort", true,
       "wait \"A        TXT\"\ntype \"1\\r\"\nwait \"DO ANOTHER\"\ntype \"n\\r\"\n", true},
  };
  const std::string categories = CategoryRecord("LETTERS", " 4") + CategoryRecord("PROGRAMS");
  std::string earlier;
  for (int i = 0; i < 10; ++i) {
    earlier += IndexLine(1, "OLD      TXT        10", "DSK100- 1");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    SmallDisk disk(s.work.string(), 64);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here";
    }
    s.WriteWorkFile("FILTYPS.DAT", categories);
    s.WriteWorkFile("DISK1.IDX", earlier);  // its last page has room for more lines
    s.WriteWorkFile("disk2.idx", "the last sorted index\r\n");
    if (c.room_for_the_listing) {
      s.WriteWorkFile("TEMP.FIL", std::string(4096, ' '));
    }
    s.PutOnDiskette("A.TXT", 10);
    disk.Fill();
    const ScenarioResult result = s.Run(
        "key Enter\nwait \"Press Function Key\"\nkey F1\ntype \"n\"\n"
        "wait \"When Ready\"\ntype \" \"\n" +
        std::string(c.keys));
    EXPECT_EQ(result.status, 1) << result.screen;
    EXPECT_NE(result.screen.find(kApology), std::string::npos) << result.screen;
    EXPECT_EQ(result.screen.find("Insufficient disk space"), std::string::npos) << result.screen;
    const std::string counted = CategoryRecord("LETTERS", " 5") + CategoryRecord("PROGRAMS");
    EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), c.answered ? counted : categories);
    EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"),
              c.answered ? earlier + IndexLine(1, "A        TXT        10", "DSK100- 5") : earlier);
    EXPECT_EQ(s.ReadWorkFile("disk2.idx"), "the last sorted index\r\n");
    disk.Free();
  }
}

// A catalogue on a write-protected disk prints, from the sorted index it holds even where
// that is behind DISK1.IDX, and nothing is written.
TEST(ReadOnlyCatalogueTest, TheReportPrintsAndWritesNothing) {
  const std::string categories = CategoryRecord("LETTERS", " 1");
  const std::string sorted = IndexLine(1, "A        TXT        10", "DSK100- 1");
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "disk2.idx behind DISK1.IDX" : "disk2.idx current");
    Scenario s;
    SmallDisk disk(s.work.string(), 64);
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a small disk here";
    }
    const std::string index =
        sorted + (stale ? IndexLine(1, "B        TXT        10", "DSK100- 2") : "");
    s.WriteWorkFile("FILTYPS.DAT", categories);
    s.WriteWorkFile("disk2.idx", sorted);
    s.WriteWorkFile("DISK1.IDX", index);
    ASSERT_TRUE(disk.MakeReadOnly());
    const ScenarioResult result = s.Run(
        "key Enter\nwait \"Press Function Key\"\nkey F2\nwait \"press any key\"\nkey Enter\n"
        "wait \"Press Function Key\"\nkey F10\n");
    EXPECT_EQ(result.status, 0) << result.screen;
    EXPECT_NE(s.Printout().find("A        TXT"), std::string::npos);
    EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), categories);
    EXPECT_EQ(s.ReadWorkFile("disk2.idx"), sorted);
    EXPECT_EQ(s.ReadWorkFile("DISK1.IDX"), index);
  }
}

// Drive A: is taken away at the diskette prompt: the diskette prompt on the file row, and
// once it is back the run goes on as if nothing had happened.
TEST(DriveVanishingTest, PromptThenTheSameIndexOnceTheDisketteIsBack) {
  const auto index = [](bool vanish, std::string& screen_at_prompt) {
    Rig rig;
    rig.work.Write("FILTYPS.DAT", CategoryRecord("LETTERS"));
    rig.PutOnDiskette("A.TXT", 10);
    rig.PutOnDiskette("B.TXT", 20);
    const std::string away = rig.diskette.Path() + ".away";
    rig.keys.Type("Nx1\r1\rY\r");
    if (vanish) {
      rig.keys.Do([&] { std::filesystem::rename(rig.diskette.Path(), away); });
      rig.keys.mend = [&] {
        screen_at_prompt = rig.Screen();
        std::filesystem::rename(away, rig.diskette.Path());
      };
    }
    rig.keys.Type("x1\r1\rN\r");
    EXPECT_TRUE(rig.Index().returned);
    EXPECT_EQ(rig.keys.mended, vanish ? 1 : 0);
    return rig.work.Read("DISK1.IDX") + rig.work.Read("FILTYPS.DAT") + rig.work.Read("disk2.idx");
  };
  std::string prompt;
  const std::string undisturbed = index(false, prompt);
  EXPECT_EQ(index(true, prompt), undisturbed);
  EXPECT_NE(
      prompt.find(std::string(14, ' ') + "Please Insert Diskette and Press any key when ready"),
      std::string::npos)
      << prompt;
}

// Drive A: goes away for good: the prompt comes back after every key, F10 at the prompt
// ends the program, and the files hold what was answered before.
TEST(DriveVanishingTest, GoneForGoodF10AtThePromptLeavesTheFilesWhole) {
  Rig rig;
  rig.work.Write("FILTYPS.DAT", CategoryRecord("LETTERS"));
  rig.PutOnDiskette("A.TXT", 10);
  Console& con = rig.program.console;
  con.SetTrapAction(10, Action::kQuit);
  con.SetTrap(10, true);
  rig.keys.Type("Nx1\rY\r");
  rig.keys.Do([&] { std::filesystem::remove_all(rig.diskette.Path()); });
  rig.keys.Type("x");
  rig.keys.mend = [&] {
    if (rig.keys.mended == 3) {
      rig.keys.mend_key = "F10";
    }
  };
  const Action fired = rig.Index().fired;
  EXPECT_EQ(fired, Action::kQuit);
  EXPECT_EQ(rig.keys.mended, 3);
  EXPECT_EQ(rig.work.Read("DISK1.IDX"), IndexLine(1, "A        TXT        10", "DSK100- 1"));
  EXPECT_EQ(rig.work.Read("FILTYPS.DAT"), CategoryRecord("LETTERS", " 1"));
}

}  // namespace
}  // namespace dz::testing
