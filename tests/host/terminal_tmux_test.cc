// The terminal front end on a real terminal: tmux runs the program at 80 x 25, keys are sent
// with send-keys and the screen is read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "host/screen.h"
#include "host/terminal_front_end.h"
#include "platform/console.h"

namespace dz {
namespace {

// --- The driver: this test program itself, started with DIZORUZ_TERMINAL_DRIVER set ----
// A small program over the console and the terminal front end: a framed title, F1 trapped,
// and every other key shown as its key text until Esc.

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
    row = row == 24 ? 5 : row + 1;
  };
  for (;;) {
    try {
      con.PollPoint();
      const std::string key = con.PollKeyboard();
      if (key.empty()) continue;
      show("key " + Codes(key));
      if (key == "\x1b") break;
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

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

class TmuxSession {
 public:
  explicit TmuxSession(const std::string& command) {
    std::random_device random;
    socket_ = "dizoruz-test-" + std::to_string(random());
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s main \"" + command + "\"");
    Tmux("set-option -t main remain-on-exit on");
  }
  ~TmuxSession() { Tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Tmux(const std::string& arguments) const {
    return Run("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + arguments + " 2>&1");
  }
  std::string Screen() const { return Tmux("capture-pane -p -t main"); }
  // Waits a bounded while for the pane to show `text`; returns the pane's content.
  std::string WaitFor(const std::string& text) const {
    std::string screen;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = Screen();
      if (screen.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }

 private:
  std::string socket_;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Row `row` (1-25) of a captured pane, without its trailing blanks.
std::string LineAt(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 1; r < row && start != std::string::npos; ++r) {
    start = screen.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return {};
  std::string line = screen.substr(start, screen.find('\n', start) - start);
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
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux("LC_ALL=C.UTF-8 DIZORUZ_TERMINAL_DRIVER=1 exec '" + SelfPath() + "'");
  std::string screen = tmux.WaitFor("Driver ready");
  ASSERT_NE(screen.find("Driver ready"), std::string::npos) << screen;
  std::string line;
  for (int i = 0; i < 78; ++i) line += "\u2550";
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
  };
  int row = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    tmux.Keys(c.keys);
    // Each key's line stands on a row of its own, so a repeated text is told apart.
    std::string shown;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = tmux.Screen();
      shown = LineAt(screen, row);
      if (!shown.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(shown, "  " + std::string(c.shown)) << screen;
    ++row;
  }
  tmux.Keys("Escape");
  screen = tmux.WaitFor("Pane is dead");
  EXPECT_NE(screen.find("key 27"), std::string::npos) << screen;
}

}  // namespace
}  // namespace dz
