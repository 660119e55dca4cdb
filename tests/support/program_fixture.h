// A program over fake devices in fresh folders, for the tests of the program's flows: the
// screen model, keys handed over one at a time when the program asks for a key, a fake
// printer port, drive A: on a folder of its own, a date of the test's choice, and the files
// of a work folder (or files in memory that can be made to fail).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "drives/directory_drive.h"
#include "hostfiles/dos_files.h"
#include "pc/pc_keys.h"
#include "program/program.h"
#include "runtime/runtime.h"
#include "tests/support/fake_printer_port.h"
#include "tests/support/memory_dos_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/settable_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_keys.h"

namespace dz::testing {

// Hands over one key each time the program asks for one and none waits, as a user who
// answers each question when it is asked. When no key is left the program ends
// (`ProgramEnded{kScriptEnded}`), so a test never hangs. Actions queued among the keys run
// when the program asks for the key after them: a test looks at the screen there, or
// changes the diskette. `on_bell` runs at every beep.
//
// With MendAfterEachBell(), the request for a key after a beep is answered by `mend` and a
// press of `mend_key` instead of the next key, as a user who switches the printer on or puts
// the diskette back and presses a key.
class AnsweringFrontEnd : public FrontEnd {
 public:
  // Each character as its key; '\r' is Enter.
  void Type(std::string_view text) {
    for (const KeyPress& key : TypedKeys(text)) Push(key);
  }
  // A key by its name in the key scripts: "F2", "Esc", "Enter".
  void Press(std::string_view name) {
    if (const std::optional<KeyPress> key = TestKey(name)) Push(*key);
  }
  void Do(std::function<void()> action) { keys_.push_back(Entry{{}, std::move(action)}); }
  void MendAfterEachBell() { mending_ = true; }

  void KeysWanted(KeySink& sink, bool blocking) override {
    (void)blocking;
    if (failure_pending_) {
      failure_pending_ = false;
      ++mended;
      if (mend) mend();
      if (const std::optional<KeyPress> key = TestKey(mend_key)) sink.Press(*key);
      return;
    }
    while (!keys_.empty() && keys_.front().action) {
      const std::function<void()> action = std::move(keys_.front().action);
      keys_.pop_front();
      action();
    }
    if (keys_.empty()) throw ProgramEnded{EndReason::kScriptEnded};
    sink.Press(keys_.front().key);
    keys_.pop_front();
  }
  void Bell() override {
    ++bells;
    failure_pending_ = mending_;
    if (on_bell) on_bell();
  }

  bool AllAnswered() const { return keys_.empty(); }

  int bells = 0;
  std::function<void()> on_bell;
  std::function<void()> mend;
  std::string mend_key = "Enter";  // the key pressed at the prompt after a beep
  int mended = 0;

 private:
  struct Entry {
    KeyPress key;
    std::function<void()> action;  // run instead of a key when set
  };
  void Push(const KeyPress& key) { keys_.push_back(Entry{key, {}}); }

  std::deque<Entry> keys_;
  bool mending_ = false;
  bool failure_pending_ = false;
};

// The fake port, with a key pressed at the moment a given count of bytes has gone out.
class WatchedPrinterPort : public FakePrinterPort {
 public:
  int Send(unsigned char byte) override {
    const int status = FakePrinterPort::Send(byte);
    if (sink_ && printed.size() == press_at_) {
      KeySink* sink = sink_;
      sink_ = nullptr;
      sink->Press(press_);
    }
    return status;
  }
  void PressWhenPrinted(size_t bytes, KeySink& sink, std::string_view key) {
    if (const std::optional<KeyPress> press = TestKey(key)) PressWhenPrinted(bytes, sink, *press);
  }
  void PressWhenPrinted(size_t bytes, KeySink& sink, KeyPress key) {
    press_at_ = bytes;
    sink_ = &sink;
    press_ = key;
  }

 private:
  size_t press_at_ = 0;
  KeySink* sink_ = nullptr;
  KeyPress press_{};
};

// How a run ended: it returned, a trap fired, or the program ended.
struct RunOutcome {
  bool returned = false;
  Action fired = Action::kNone;
  std::optional<EndReason> ended;
};

// Where the program's files are: the work folder, or in memory where a test can make the
// file services fail.
enum class RigFiles { kWorkFolder, kInMemory };

// The devices and the program. The printer is the fake port unless a test gives its own.
class ProgramRig {
 public:
  explicit ProgramRig(PrinterPort* printer_port = nullptr, RigFiles files = RigFiles::kWorkFolder)
      : port_(printer_port != nullptr ? *printer_port : printer),
        drive(diskette.Path()),
        dos(work.Path()),
        runtime({screen, keys, port_, drive, clock,
                 files == RigFiles::kInMemory ? static_cast<DosFileServices&>(memory) : dos}),
        program(runtime) {}
  ProgramRig(const ProgramRig&) = delete;
  ProgramRig& operator=(const ProgramRig&) = delete;

  // A file of `size` bytes on the diskette in drive A:.
  void PutOnDiskette(const std::string& name, size_t size) const {
    diskette.Write(name, std::string(size, 'x'));
  }

  // As the menu does before it waits: every trap off (which ends a held state and forgets
  // a recorded press), the three actions, and F1, F2 and F10 on.
  void ArmTraps() {
    Console& con = program.console;
    for (int key = 1; key <= 10; ++key) con.SetTrap(key, false);
    con.SetTrapAction(1, Action::kIndexing);
    con.SetTrapAction(2, Action::kReport);
    con.SetTrapAction(10, Action::kQuit);
    for (const int key : {1, 2, 10}) con.SetTrap(key, true);
  }

  RunOutcome Run(const std::function<void()>& body) {
    RunOutcome outcome;
    try {
      body();
      outcome.returned = true;
    } catch (const TrapFired& fired) {
      outcome.fired = fired.action;
    } catch (const ProgramEnded& end) {
      outcome.ended = end.reason;
    }
    return outcome;
  }
  RunOutcome RunFlow(const std::function<void(Program&)>& flow) {
    return Run([&] { flow(program); });
  }

  // Row `row` of the screen as its code page 437 bytes, 80 of them.
  std::string Row(int row) const { return testing::ScreenText(screen, row); }
  // Row `row` without its trailing blanks.
  std::string Trimmed(int row) const { return TrimmedRow(screen, row); }
  // The characters of a screen row from a column on.
  std::string ScreenText(int row, int column, int length) const {
    return testing::ScreenText(screen, row, column, length);
  }
  // The first row that starts with `text`, or 0.
  int RowStartingWith(const std::string& text) const {
    for (int row = 1; row <= ScreenGrid::kRows; ++row) {
      if (ScreenText(row, 1, static_cast<int>(text.size())) == text) return row;
    }
    return 0;
  }
  // The whole screen, one row a line without its trailing blanks, for messages.
  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= ScreenGrid::kRows; ++row) text += Trimmed(row) + "\n";
    return text;
  }

  TempDir work;
  TempDir diskette;
  ScreenGrid screen;
  AnsweringFrontEnd keys;
  WatchedPrinterPort printer;

 private:
  PrinterPort& port_;

 public:
  DirectoryDrive drive;
  SettableClock clock;
  DosFiles dos;           // over `work`
  MemoryDosFiles memory;  // with RigFiles::kInMemory
  Runtime runtime;
  Program program;
};

// The rig as a GoogleTest fixture.
class ProgramTest : public ::testing::Test, public ProgramRig {};

}  // namespace dz::testing
