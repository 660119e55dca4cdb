// A tmux server of its own for a test: a detached session that runs a command on a real
// terminal of a given size, keys sent with send-keys, the screen read with capture-pane.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/wait_until.h"

namespace dz::testing {

class TmuxSession {
 public:
  // The pane stays after the command ends, so its last screen can be read. The exit status
  // goes to a file: tmux may drop what a pane writes just before it ends.
  // The server's socket lives in a folder of the session's own, removed with it, so no
  // test leaves a socket in the user's tmux folder.
  explicit TmuxSession(const std::string& command, int columns = 80, int rows = 25) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dizoruz-tmux-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    socket_ = (folder_ / "socket").string();
    status_file_ = folder_ / "status";
    Tmux(
        "-f /dev/null start-server \\; set-option -g remain-on-exit on \\; "
        "new-session -d -x " +
        std::to_string(columns) + " -y " + std::to_string(rows) + " -s main \"" + command +
        "; echo \\$? >'" + status_file_.string() + "'\"");
  }
  ~TmuxSession() {
    Tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  std::string Tmux(const std::string& arguments) const {
    return RunShell("LC_ALL=C.UTF-8 TERM=xterm-256color TMUX_TMPDIR='" + folder_.string() +
                    "' tmux -u -S '" + socket_ + "' " + arguments + " 2>&1");
  }
  // The folder of the server's socket and the status file.
  const std::filesystem::path& Folder() const { return folder_; }
  std::string Screen() const { return Tmux("capture-pane -p -t main"); }
  void Keys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }
  void Resize(int columns, int rows) const {
    Tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // Waits a bounded while for the pane to show `text`; gives the pane's content.
  std::string WaitFor(const std::string& text) const {
    std::string screen;
    WaitUntil([&] {
      screen = Screen();
      return screen.find(text) != std::string::npos;
    });
    return screen;
  }
  // Waits a bounded while for the command to end; its exit status, or "running".
  std::string ExitStatus() const {
    std::string status;
    const bool ended = WaitUntil([&] {
      std::ifstream in(status_file_);
      return static_cast<bool>(std::getline(in, status));
    });
    return ended ? status : "running";
  }

 private:
  std::filesystem::path folder_;
  std::string socket_;
  std::filesystem::path status_file_;
};

}  // namespace dz::testing
