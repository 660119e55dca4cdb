// A tmux server of its own for a test: a detached session that runs a command on a real
// terminal of a given size, keys sent with send-keys, the screen read with capture-pane.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace dz::testing {

class TmuxSession {
 public:
  TmuxSession(const std::string& command, int columns, int rows) {
    std::random_device random;
    socket_ = "dizoruz-test-" + std::to_string(random());
    Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -s main \"" + command + "\"");
    Tmux("set-option -t main remain-on-exit on");
  }
  ~TmuxSession() { Tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  std::string Tmux(const std::string& arguments) const {
    return Output("LC_ALL=C.UTF-8 TERM=xterm-256color tmux -u -L " + socket_ + " " +
                  arguments + " 2>&1");
  }
  std::string Screen() const { return Tmux("capture-pane -p -t main"); }
  void Keys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }
  void Resize(int columns, int rows) const {
    Tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // Waits a bounded while for the pane to show `text`; gives the pane's content.
  std::string WaitFor(const std::string& text) const {
    std::string screen;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = Screen();
      if (screen.find(text) != std::string::npos) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }

  static std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      return output;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, n);
    }
    pclose(pipe);
    return output;
  }

 private:
  std::string socket_;
};

}  // namespace dz::testing
