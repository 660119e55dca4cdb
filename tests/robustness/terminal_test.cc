// The program on a real terminal (tmux) that goes away or changes size: a hang-up in the
// middle of an indexing run ends the program with the terminal restored and the files
// whole; a terminal too small shows a notice and the program goes on once it is larger.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/robustness/robust_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/tmux_session.h"

namespace dz::testing {
namespace {

constexpr const char* kTooSmall = "needs a terminal of at least 80 x 25";

std::string Command(const Scenario& s) {
  return std::string(DIZORUZ_BINARY) + " -C " + s.work.string() + " --drive-a " +
         s.diskette.string() + " --printer " + s.printer.string();
}

// Alive: neither gone nor a zombie waiting for its parent.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  return static_cast<bool>(stat >> number >> name >> state) && state != "Z";
}

// The program run by a shell that notes the terminal's modes before and after it (the
// modes after it written aside and renamed, so the file appears whole).
class HangUpRun {
 public:
  HangUpRun()
      : tmux("sh -c 'stty -g > " + Path("before") + "; echo \\$\\$ > " + Path("shell") + "; " +
                 Command(s) + "; echo \\$? > " + Path("status") + "; stty -g > " +
                 Path("after.part") + "; mv " + Path("after.part") + " " + Path("after") + "'",
             80, 25) {}

  std::string Path(const std::string& name) const { return (s.root / name).string(); }

  // The program's process: the shell's child.
  pid_t Program() const {
    const std::string shell = s.ReadFile(Path("shell"));
    const std::string children =
        s.ReadFile("/proc/" + std::to_string(std::atoi(shell.c_str())) + "/task/" +
                   std::to_string(std::atoi(shell.c_str())) + "/children");
    return static_cast<pid_t>(std::atoi(children.c_str()));
  }

  // From the title screen to the third file of the diskette, two files answered.
  void IndexTwoFiles() {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      s.PutOnDiskette(name, 10);
    }
    s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("LETTERS"));
    const std::vector<std::pair<const char*, const char*>> steps = {
        {"Press any Key", "Enter"}, {"Press Function Key", "F1"}, {"print labels", "n"},
        {"When Ready", "Space"},    {"A        TXT", "1 Enter"},  {"B        TXT", "1 Enter"},
    };
    for (const auto& [shown, keys] : steps) {
      ASSERT_NE(tmux.WaitFor(shown).find(shown), std::string::npos) << tmux.Screen();
      tmux.Keys(keys);
    }
    ASSERT_NE(tmux.WaitFor("C        TXT").find("C        TXT"), std::string::npos);
  }

  void ExpectTwoWholeLines() const {
    std::vector<std::string> lines;
    EXPECT_TRUE(WholeLines(s.ReadWorkFile("DISK1.IDX"), lines));
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), CategoryRecord("LETTERS"));
  }

  Scenario s;
  TmuxSession tmux;
};

TEST(TerminalTest, HangUpEndsTheProgramAndGivesTheTerminalBack) {
  if (!TmuxSession::Available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  HangUpRun run;
  ASSERT_NO_FATAL_FAILURE(run.IndexTwoFiles());
  const pid_t pid = run.Program();
  ASSERT_GT(pid, 0);
  kill(pid, SIGHUP);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.Path("after")); }));
  EXPECT_FALSE(Running(pid));
  EXPECT_EQ(run.s.ReadFile(run.Path("status")), "129\n");  // ended by the hang-up
  EXPECT_EQ(run.s.ReadFile(run.Path("after")), run.s.ReadFile(run.Path("before")));
  run.ExpectTwoWholeLines();
}

TEST(TerminalTest, ClosedTerminalEndsTheProgramWithTheFilesWhole) {
  if (!TmuxSession::Available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  HangUpRun run;
  ASSERT_NO_FATAL_FAILURE(run.IndexTwoFiles());
  const pid_t pid = run.Program();
  ASSERT_GT(pid, 0);
  run.tmux.Tmux("kill-session -t main");
  EXPECT_TRUE(WaitUntil([&] { return !Running(pid); }));
  run.ExpectTwoWholeLines();
}

// Too small at the start, then larger, then smaller at the menu while F1 is pressed, then
// larger again: the notice while small, and the program where the keys took it, with no
// file touched.
TEST(TerminalTest, SmallTerminalShowsANoticeAndTheProgramGoesOn) {
  if (!TmuxSession::Available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  Scenario s;
  s.WriteWorkFile("FILTYPS.DAT", CategoryRecord("LETTERS"));
  TmuxSession tmux(Command(s), 60, 20);
  EXPECT_NE(tmux.WaitFor(kTooSmall).find(kTooSmall), std::string::npos) << tmux.Screen();
  tmux.Resize(80, 25);
  EXPECT_NE(tmux.WaitFor("Press any Key").find("Press any Key"), std::string::npos)
      << tmux.Screen();
  tmux.Keys("Enter");
  EXPECT_NE(tmux.WaitFor("Press Function Key").find("Press Function Key"), std::string::npos);
  tmux.Resize(79, 24);
  EXPECT_NE(tmux.WaitFor(kTooSmall).find(kTooSmall), std::string::npos) << tmux.Screen();
  tmux.Keys("F1");
  tmux.Resize(100, 30);
  EXPECT_NE(tmux.WaitFor("print labels").find("print labels"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(s.ReadWorkFile("FILTYPS.DAT"), CategoryRecord("LETTERS"));
  EXPECT_FALSE(s.WorkFileExists("DISK1.IDX"));
}

}  // namespace
}  // namespace dz::testing
