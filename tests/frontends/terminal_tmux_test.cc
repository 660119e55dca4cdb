// The terminal front end on a real terminal: tmux runs the program at 80 x 25, keys are sent
// with send-keys and the screen is read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "frontends/terminal_front_end.h"
#include "pc/screen.h"
#include "runtime/console.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/wait_until.h"

namespace dz {
namespace {

using testing::TmuxSession;

// --- The driver: this test program itself, started with DIZORUZ_TERMINAL_DRIVER set ----
// A small program over the console and the terminal front end: a framed title, F1 trapped,
// and every other key shown as its key text until Ctrl+Break ends it.

std::string Framed(unsigned char left, unsigned char fill, unsigned char right) {
  return std::string(1, static_cast<char>(left)) + std::string(78, static_cast<char>(fill)) +
         std::string(1, static_cast<char>(right));
}

std::string Codes(const std::string& key) {
  std::string text;
  for (const char c : key) {
    if (!text.empty()) text += ":";
    text += std::to_string(static_cast<uint8_t>(c));
  }
  return text;
}

int RunDriver() {
  ScreenGrid screen;
  std::unique_ptr<FrontEnd> front_end = MakeTerminalFrontEnd(screen);
  if (!front_end) return 2;
  Console con(screen, *front_end);
  con.ClearScreen();
  con.PrintText(Framed(201, 205, 187));
  con.PrintText(Framed(186, ' ', 186));
  con.PrintText(Framed(200, 205, 188));
  con.Locate(2, 3);
  con.PrintText("Driver ready");
  con.SetTrapAction(1, Action::kIndexing);
  con.SetTrap(1, true);
  int row = 5;
  const auto show = [&](const std::string& text) {
    con.Locate(row, 3);
    con.PrintText(text + std::string(20, ' '));
    row = row == 25 ? 5 : row + 1;
  };
  for (;;) {
    try {
      con.PollPoint();
      const std::string key = con.PollKeyboard();
      if (key.empty()) continue;
      show("key " + Codes(key));
    } catch (const TrapFired&) {
      show("trap F1 fired");
      con.SetTrap(1, false);  // the held trap is reset: the next F1 fires again
      con.SetTrap(1, true);
    } catch (const ProgramEnded&) {
      break;
    }
  }
  front_end->Finish();
  return 0;
}

[[maybe_unused]] const bool kDriverRan = [] {
  if (std::getenv("DIZORUZ_TERMINAL_DRIVER") != nullptr) std::exit(RunDriver());
  return false;
}();

// --- The test ---------------------------------------------------------------------------

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Row `row` (1-25) of a captured pane, without its trailing blanks.
std::string LineAt(const std::string& screen, int row) {
  std::string line = testing::ScreenRow(screen, row);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The row (1-25) of the first line of `screen` that holds `text`; 0 when none does.
int RowOf(const std::string& screen, const std::string& text) {
  const size_t at = screen.find(text);
  if (at == std::string::npos) return 0;
  int row = 1;
  for (size_t i = 0; i < at; ++i) row += screen[i] == '\n' ? 1 : 0;
  return row;
}

TEST(TerminalTmuxTest, ShowsLineDrawingAndTurnsKeysIntoPcKeys) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux("LC_ALL=C.UTF-8 DIZORUZ_TERMINAL_DRIVER=1 '" + SelfPath() + "'");
  std::string line;
  for (int i = 0; i < 78; ++i) line += "\u2550";
  // The pane may be captured while a frame is half drawn: wait for its last row.
  std::string screen = tmux.WaitFor("\u255a" + line + "\u255d");
  ASSERT_NE(screen.find("Driver ready"), std::string::npos) << screen;
  EXPECT_EQ(RowOf(screen, "\u2554" + line + "\u2557"), 1) << screen;
  EXPECT_EQ(RowOf(screen, "\u2551 Driver ready"), 2) << screen;
  EXPECT_EQ(RowOf(screen, "\u255a" + line + "\u255d"), 3) << screen;

  struct Case {
    const char* keys;  // send-keys arguments
    const char* shown;
  };
  const Case cases[] = {
      {"F1", "trap F1 fired"}, {"S-F1", "trap F1 fired"}, {"F10", "key 0:68"},
      {"S-F10", "key 0:93"},   {"C-F10", "key 0:103"},    {"M-F10", "key 0:113"},
      {"F12", "key 0:134"},    {"Up", "key 0:72"},        {"Home", "key 0:71"},
      {"DC", "key 0:83"},      {"NPage", "key 0:81"},     {"C-Left", "key 0:115"},
      {"a", "key 97"},         {"Enter", "key 13"},       {"BSpace", "key 8"},
      {"Tab", "key 9"},        {"M-a", "key 0:30"},       {"C-a", "key 1"},
      {"Escape", "key 27"},    {"M-Up", "key 0:152"},     {"C-S-F2", "key 0:95"},
  };
  int row = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    tmux.Keys(c.keys);
    // Each key's line stands on a row of its own, so a repeated text is told apart.
    std::string shown;
    testing::WaitUntil([&] {
      screen = tmux.Screen();
      shown = LineAt(screen, row);
      return !shown.empty();
    });
    EXPECT_EQ(shown, "  " + std::string(c.shown)) << screen;
    ++row;
  }
  // Ctrl+C is Ctrl+Break, not a signal: the program ends at its next text, normally.
  tmux.Keys("C-c");
  tmux.Keys("b");
  EXPECT_EQ(tmux.ExitStatus(), "0");
  screen = tmux.Screen();
  EXPECT_EQ(screen.find("key 98"), std::string::npos) << screen;
}

// A session's server, socket and status file are gone with the session; the user's tmux
// folder gets nothing.
TEST(TerminalTmuxTest, LeavesNoSocketBehind) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  std::filesystem::path folder;
  {
    TmuxSession tmux("sleep 30");
    folder = tmux.Folder();
    EXPECT_TRUE(std::filesystem::exists(folder / "socket")) << folder;
    EXPECT_NE(tmux.Tmux("list-sessions").find("main:"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST(TerminalTmuxTest, ASmallTerminalShowsANoticeUntilItIsLargeEnough) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux("LC_ALL=C.UTF-8 DIZORUZ_TERMINAL_DRIVER=1 '" + SelfPath() + "'", 70, 20);
  std::string screen = tmux.WaitFor("at least 80 x 25");
  EXPECT_NE(screen.find("this one is 70 x 20"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nPlease make it larger."), std::string::npos) << screen;  // whole words
  tmux.Keys("a");  // the program goes on meanwhile
  tmux.Resize(80, 25);
  screen = tmux.WaitFor("key 97");
  EXPECT_EQ(RowOf(screen, "\u2551 Driver ready"), 2) << screen;
  EXPECT_EQ(RowOf(screen, "  key 97"), 5) << screen;
  EXPECT_EQ(screen.find("at least 80 x 25"), std::string::npos) << screen;
}

// The program itself: the title screen, the menu, a trapped key, quitting.
class ProgramInTmux : public ::testing::Test {
 protected:
  ProgramInTmux() {
    std::filesystem::create_directories(root_.PathOf("work"));
    std::filesystem::create_directories(root_.PathOf("diskette"));
  }
  std::string Command() const {
    return std::string("LC_ALL=C.UTF-8 '") + DIZORUZ_BINARY + "' -C '" + root_.PathOf("work") +
           "' --drive-a '" + root_.PathOf("diskette") + "' --printer '" +
           root_.PathOf("printer.prn") + "'";
  }
  static bool TitleShown(const TmuxSession& tmux, std::string& screen) {
    screen = tmux.WaitFor("[ Press any Key ]");
    return screen.find("[ Press any Key ]") != std::string::npos;
  }
  // From the title screen through the menu and F1 to the label question of an indexing run.
  static bool ToLabelQuestion(const TmuxSession& tmux, std::string& screen) {
    if (!TitleShown(tmux, screen)) return false;
    tmux.Keys("Enter");
    screen = tmux.WaitFor("[ Press Function Key ]");
    tmux.Keys("F1");
    screen = tmux.WaitFor("Do you want to print labels");
    return screen.find("Do you want to print labels") != std::string::npos;
  }
  // While the program is built without its terminal front end it says so when started.
  static bool HasTerminalFrontEnd() {
    std::ifstream in(DIZORUZ_BINARY, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("terminal front end is not built") == std::string::npos;
  }

  TempDir root_;
};

TEST_F(ProgramInTmux, FunctionKeysMenuAndQuit) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!HasTerminalFrontEnd()) GTEST_SKIP() << "the program has no terminal front end yet";
  std::string line;
  for (int i = 0; i < 78; ++i) line += "\u2550";
  {
    TmuxSession tmux(Command());
    std::string screen;
    ASSERT_TRUE(TitleShown(tmux, screen)) << screen;
    EXPECT_EQ(RowOf(screen, "\u2554" + line + "\u2557"), 1) << screen;
    EXPECT_EQ(RowOf(screen, "[ Press any Key ]"), 23) << screen;
    // On the title screen Shift+F1 is an ordinary key: it leaves for the menu.
    tmux.Keys("S-F1");
    screen = tmux.WaitFor("[ Press Function Key ]");
    EXPECT_EQ(RowOf(screen, "[ Press Function Key ]"), 16) << screen;
    EXPECT_NE(screen.find("\u2560\u2550\u2550"), std::string::npos) << screen;
    // F1 starts the indexing run, whose label question waits for a key below the box. F10
    // is captured then and ends the program at the step after that key.
    tmux.Keys("F1");
    screen = tmux.WaitFor("Do you want to print labels");
    EXPECT_EQ(RowOf(screen, "Do you want to print labels (Y or N )"), 17) << screen;
    tmux.Keys("F10");
    tmux.Keys("n");
    EXPECT_EQ(tmux.ExitStatus(), "0");
    screen = tmux.Screen();
    EXPECT_EQ(screen.find("Press Function Key"), std::string::npos) << screen;  // cleared
  }
  {
    TmuxSession tmux(Command());
    std::string screen;
    ASSERT_TRUE(TitleShown(tmux, screen)) << screen;
    tmux.Keys("Escape");  // the title screen: only ends the wait
    screen = tmux.WaitFor("[ Press Function Key ]");
    ASSERT_NE(screen.find("[ Press Function Key ]"), std::string::npos) << screen;
    tmux.Keys("Escape");  // the menu: quits
    EXPECT_EQ(tmux.ExitStatus(), "0");
  }
}

// Keys that arrive together (a paste, a burst over a slow link) are never lost to the
// 15-key type-ahead buffer: they wait until the program reads them, in order. A new
// category is made from a burst of keys: its number, its name, the answer to "DO ANOTHER"
// and Esc at the menu, all sent at once.
TEST_F(ProgramInTmux, KeysThatArriveTogetherAreAllRead) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!HasTerminalFrontEnd()) GTEST_SKIP() << "the program has no terminal front end yet";
  std::string long_name;
  for (int i = 0; long_name.size() < 300; ++i) long_name += "Notes" + std::to_string(i) + " ";
  long_name.resize(300);
  const struct {
    const char* how;
    std::string name;  // typed at the name question
  } kCases[] = {
      {"send-keys -l", "High score tables and notes"},
      {"paste-buffer", long_name},  // line entry keeps 255 of them, the record 20
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove_all(root_.PathOf("work"));
    std::filesystem::create_directories(root_.PathOf("work"));
    root_.Write("work/FILTYPS.DAT", "LETTERS" + std::string(23, ' '));
    root_.Write("diskette/A.TXT", "x");
    TmuxSession tmux(Command());
    std::string screen;
    ASSERT_TRUE(ToLabelQuestion(tmux, screen)) << screen;
    tmux.Keys("n");
    screen = tmux.WaitFor("When Ready");
    tmux.Keys("Space");
    screen = tmux.WaitFor("A        TXT");
    ASSERT_NE(screen.find("A        TXT"), std::string::npos) << screen;
    const std::string burst = "2\r" + c.name + "\rn\r\x1b";
    if (std::string(c.how) == "paste-buffer") {
      root_.Write("burst", burst);
      tmux.Tmux("load-buffer -b burst '" + root_.PathOf("burst") + "'");
      tmux.Tmux("paste-buffer -r -d -b burst -t main");
    } else {
      root_.Write("burst", burst);
      tmux.Tmux("send-keys -t main -l \"$(cat '" + root_.PathOf("burst") + "')\"");
    }
    EXPECT_EQ(tmux.ExitStatus(), "0") << tmux.Screen();
    std::string record = c.name.substr(0, 20);
    record.resize(20, ' ');
    EXPECT_EQ(root_.Read("work/FILTYPS.DAT").substr(30, 20), record);
    EXPECT_EQ(root_.Read("work/DISK1.IDX").substr(0, 2), " 2");
  }
}

// The end of the program leaves the last screen shown. On a terminal without an alternate
// screen (the Linux console) it stays where it stands, with the cursor at the program's
// cursor, and its rows are not printed again below; on one with an alternate screen the rows
// are printed again and the cursor stands below them, where a shell prompt overwrites
// nothing. The shell waits afterwards, so the pane is read as the program left it; the
// status file appears whole (written aside, then renamed), never empty.
TEST_F(ProgramInTmux, TheEndLeavesTheLastScreenShown) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  if (!HasTerminalFrontEnd()) GTEST_SKIP() << "the program has no terminal front end yet";
  for (const bool alternate_screen : {false, true}) {
    SCOPED_TRACE(alternate_screen ? "xterm, with an alternate screen" : "linux, without one");
    const std::string done = root_.PathOf("DONE");
    std::filesystem::remove(done);
    TmuxSession tmux(std::string(alternate_screen ? "TERM=xterm-256color " : "TERM=linux ") +
                     Command() + "; echo $? >'" + done + ".part'; mv '" + done + ".part' '" + done +
                     "'; sleep 30");
    std::string screen;
    ASSERT_TRUE(ToLabelQuestion(tmux, screen)) << screen;
    ASSERT_EQ(RowOf(screen, "[ Press Function Key ]"), 16) << screen;
    const std::string cursor_before = tmux.Tmux("display -p -t main '#{cursor_y},#{cursor_x}'");
    tmux.Keys("C-c");  // Ctrl+Break at the label question: the end, with no message
    testing::WaitUntil([&] { return root_.Exists("DONE"); });
    ASSERT_EQ(root_.Read("DONE"), "0\n");
    screen = tmux.Screen();
    const std::string cursor = tmux.Tmux("display -p -t main '#{cursor_y},#{cursor_x}'");
    EXPECT_EQ(RowOf(screen, "[ Press Function Key ]"), 16) << screen;
    EXPECT_EQ(screen.find("[ Press Function Key ]", screen.find("[ Press Function Key ]") + 1),
              std::string::npos)
        << screen;
    if (alternate_screen) {
      // Printed again once the alternate screen is gone; the cursor below its last row.
      EXPECT_EQ(cursor, std::to_string(RowOf(screen, "Do you want to print labels")) + ",0\n")
          << screen;
    } else {
      EXPECT_EQ(cursor, cursor_before) << screen;
    }
  }
}

}  // namespace
}  // namespace dz
