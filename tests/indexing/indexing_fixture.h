// A program over fake devices in fresh folders: the screen model, keys handed over one at
// a time when the program asks for a key, a fake printer port, drive A: on a folder of its
// own, and the files of a work folder.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/program.h"
#include "host/directory_drive.h"
#include "host/dos_files.h"
#include "host/pc_keys.h"
#include "platform/runtime.h"
#include "tests/platform/fake_printer_port.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {

// Hands over one key each time the program asks for one and none waits, as a user who
// answers each question when it is asked. When no key is left the program ends
// (`ProgramEnded{kScriptEnded}`), so a test never hangs. Actions queued among the keys run
// when the program asks for the key after them: a test looks at the screen there, or
// changes the diskette. `on_bell` runs at every beep.
class AnsweringFrontEnd : public FrontEnd {
 public:
  // Each character as its key; '\r' is Enter.
  void Type(std::string_view text) {
    for (const char c : text) {
      Push(c == '\r' ? *KeyPressNamed("Enter") : CharacterKeyPress(static_cast<uint8_t>(c)));
    }
  }
  void Do(std::function<void()> action) { keys_.push_back(Entry{{}, std::move(action)}); }
  // A key by its name in the key scripts: "F2", "Esc", "Enter".
  void Press(std::string_view name) {
    const std::optional<KeyPress> key = KeyPressNamed(name);
    ASSERT_TRUE(key.has_value()) << name;
    Push(*key);
  }

  void KeysWanted(KeySink& sink, bool blocking) override {
    (void)blocking;
    while (!keys_.empty() && keys_.front().action) {
      const std::function<void()> action = std::move(keys_.front().action);
      keys_.pop_front();
      action();
    }
    if (keys_.empty()) {
      throw ProgramEnded{EndReason::kScriptEnded};
    }
    sink.Press(keys_.front().key);
    keys_.pop_front();
  }
  void Bell() override {
    ++bells;
    if (on_bell) {
      on_bell();
    }
  }

  bool AllAnswered() const { return keys_.empty(); }

  int bells = 0;
  std::function<void()> on_bell;

 private:
  struct Entry {
    KeyPress key;
    std::function<void()> action;  // run instead of a key when set
  };
  void Push(const KeyPress& key) { keys_.push_back(Entry{key, {}}); }

  std::deque<Entry> keys_;
};

struct FixedClock : Clock {
  Date Today() const override { return {1989, 3, 7}; }
};

class IndexingTest : public ::testing::Test {
 protected:
  // Row `row` of the screen as its code page 437 bytes, 80 of them.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      text.push_back(static_cast<char>(screen_.At(row, column).character));
    }
    return text;
  }
  // Row `row` without its trailing blanks.
  std::string Trimmed(int row) const {
    std::string text = Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  void PutOnDiskette(const std::string& name, size_t size) const {
    diskette_.Write(name, std::string(size, 'x'));
  }
  // As the menu leaves them: F1 held by the running action, F2 and F10 armed.
  void ArmTraps() {
    Console& con = program_.console;
    con.SetTrapAction(1, Action::kIndexing);
    con.SetTrapAction(2, Action::kReport);
    con.SetTrapAction(10, Action::kQuit);
    for (const int key : {1, 2, 10}) {
      con.SetTrap(key, true);
    }
  }

  // How a flow ended: it returned, a trap fired, or the program ended.
  struct Outcome {
    bool returned = false;
    Action fired = Action::kNone;
    std::optional<EndReason> ended;
  };
  Outcome RunFlow(const std::function<void(Program&)>& flow) {
    Outcome outcome;
    try {
      flow(program_);
      outcome.returned = true;
    } catch (const TrapFired& fired) {
      outcome.fired = fired.action;
    } catch (const ProgramEnded& end) {
      outcome.ended = end.reason;
    }
    return outcome;
  }

  TempDir work_;
  TempDir diskette_;
  ScreenGrid screen_;
  AnsweringFrontEnd keys_;
  FakePrinterPort printer_;
  DirectoryDrive drive_{diskette_.Path()};
  FixedClock clock_;
  DosFiles dos_{work_.Path()};
  Runtime runtime_{{screen_, keys_, printer_, drive_, clock_, dos_}};
  Program program_{runtime_};
};

// A record of FILTYPS.DAT: the name and the second field, each padded with blanks.
inline std::string CategoryRecord(std::string name, std::string second = {}) {
  name.resize(20, ' ');
  second.resize(10, ' ');
  return name + second;
}

}  // namespace dz::testing
