// The commands a test gives a printer pipe: each notes its process id in the test's folder
// as it starts, so that the test can count them and end those that still run (none is left
// behind, as a command that never ends is left running by its target), and may wait at a
// gate until the test lets it go on.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace dz::testing {

class PrinterCommands {
 public:
  explicit PrinterCommands(const TempDir& dir)
      : starts_(dir.PathOf("STARTS")), gate_(dir.PathOf("GATE")) {
    mkfifo(gate_.c_str(), 0600);
  }
  ~PrinterCommands() { EndAll(); }
  PrinterCommands(const PrinterCommands&) = delete;
  PrinterCommands& operator=(const PrinterCommands&) = delete;

  // The shell text of a command that notes its process id and then runs `body`. In `body`,
  // `: < GATE` waits at the gate.
  std::string Command(std::string body) const {
    for (size_t at = 0; (at = body.find("GATE", at)) != std::string::npos;) {
      body.replace(at, 4, "'" + gate_ + "'");
      at += gate_.size() + 2;
    }
    return "echo $$ >> '" + starts_ + "'; " + body;
  }

  // Lets the command that waits at the gate go on; false when none came to it within the
  // bounded wait.
  bool OpenGate() const {
    int fd = -1;
    WaitUntil([&] {
      fd = open(gate_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd >= 0;
    });
    if (fd < 0) return false;
    close(fd);
    return true;
  }

  // How many commands have started.
  int Started() const {
    int count = 0;
    std::istringstream pids(ReadWholeFile(starts_));
    for (pid_t pid = 0; pids >> pid;) ++count;
    return count;
  }

  // Ends and collects every command that still runs. One its target has collected is no
  // child of the test any more and is left alone.
  void EndAll() const {
    std::istringstream pids(ReadWholeFile(starts_));
    for (pid_t pid = 0; pids >> pid;) {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }

 private:
  std::string starts_;
  std::string gate_;
};

}  // namespace dz::testing
