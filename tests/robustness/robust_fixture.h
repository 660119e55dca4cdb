// A program over test devices for the fault tests: the working directory and drive A: in
// fresh folders, a printer port of the test's choice, and a user who answers from a list of
// keys and, whenever the program beeps for a failure, mends what failed and presses a key.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "app/shell.h"
#include "host/directory_drive.h"
#include "host/dos_files.h"
#include "host/pc_keys.h"
#include "indexing/indexing_run.h"
#include "platform/runtime.h"
#include "report/report_run.h"
#include "tests/indexing/indexing_fixture.h"
#include "tests/platform/fake_printer_port.h"
#include "tests/platform/temp_dir_fixture.h"

namespace dz::testing {

// Keys from a list, one each time the program asks for one. After a beep the next request
// is answered by `mend` and a press of Enter instead, as a user who switches the printer on
// or puts the diskette back and presses a key. At the end of the list the program ends.
class MendingUser : public FrontEnd {
 public:
  // Each character as its key; '\r' is Enter.
  void Type(std::string_view text) {
    for (const char c : text) {
      keys_.push_back(c == '\r' ? *KeyPressNamed("Enter") : CharacterKeyPress(static_cast<uint8_t>(c)));
    }
  }
  void Press(std::string_view name) { keys_.push_back(*KeyPressNamed(name)); }
  // Runs when the program asks for a key with none left before it: the test looks there.
  void Then(std::function<void()> action) { actions_.emplace(keys_.size(), std::move(action)); }

  void KeysWanted(KeySink& sink, bool blocking) override {
    (void)blocking;
    if (failure_pending_) {
      failure_pending_ = false;
      ++mended;
      if (mend) {
        mend();
      }
      sink.Press(*KeyPressNamed(mend_key));
      return;
    }
    if (auto action = actions_.find(given_); action != actions_.end()) {
      std::function<void()> run = std::move(action->second);
      actions_.erase(action);
      run();
    }
    if (given_ == keys_.size()) {
      throw ProgramEnded{EndReason::kScriptEnded};
    }
    sink.Press(keys_[given_++]);
  }
  void Bell() override {
    ++bells;
    failure_pending_ = true;
  }

  std::function<void()> mend;
  std::string mend_key = "Enter";  // the key pressed at the prompt
  int bells = 0;
  int mended = 0;

 private:
  std::vector<KeyPress> keys_;
  std::map<size_t, std::function<void()>> actions_;
  size_t given_ = 0;
  bool failure_pending_ = false;
};

// The devices and the program. The printer is a fake port unless a test gives its own.
class Rig {
 public:
  explicit Rig(PrinterPort* printer = nullptr)
      : port_(printer != nullptr ? *printer : fake_printer),
        drive(diskette.Path()),
        dos(work.Path()),
        runtime({screen, user, port_, drive, clock, dos}),
        program(runtime) {}

  void PutOnDiskette(const std::string& name, size_t size) const {
    diskette.Write(name, std::string(size, 'x'));
  }
  // The whole program from its title screen; gives how it ended.
  EndReason RunAll() { return RunProgram(program); }
  // An indexing run on its own; gives how the program ended, or nothing when the run
  // returned.
  std::optional<EndReason> Index() {
    try {
      RunIndexing(program);
    } catch (const ProgramEnded& end) {
      return end.reason;
    }
    return std::nullopt;
  }

  // Row `row` of the screen as its code page 437 bytes, without trailing blanks.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      text.push_back(static_cast<char>(screen.At(row, column).character));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The whole screen, one row a line, for messages.
  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= ScreenGrid::kRows; ++row) {
      text += Row(row) + "\n";
    }
    return text;
  }

  TempDir work;
  TempDir diskette;
  ScreenGrid screen;
  MendingUser user;
  FakePrinterPort fake_printer;

 private:
  PrinterPort& port_;

 public:
  DirectoryDrive drive;
  FixedClock clock;
  DosFiles dos;
  Runtime runtime;
  Program program;
};

// The lines of a text file, each without its CR LF; false when the text does not end with
// CR LF (a partial last line) or holds a CR or LF outside a CR LF.
inline bool WholeLines(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      return false;
    }
    lines.push_back(text.substr(start, end - start));
    if (lines.back().find_first_of("\r\n") != std::string::npos) {
      return false;
    }
    start = end + 2;
  }
  return true;
}

}  // namespace dz::testing
