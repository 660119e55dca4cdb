// A program over test devices for the report: the working directory in a fresh temporary
// folder, a recording printer port, a date of the test's choice, and keys handed over one
// at a time when the program asks for them. The traps of F1, F2 and F10 are armed as the
// main menu arms them.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/program.h"
#include "host/dos_files.h"
#include "host/pc_keys.h"
#include "report/report_run.h"
#include "tests/indexing/indexing_fixture.h"
#include "tests/platform/fake_printer_port.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {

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
    PressWhenPrinted(bytes, sink, *KeyPressNamed(key));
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

class SettableClock : public Clock {
 public:
  Date Today() const override { return today; }
  Date today{2003, 3, 5};
};

class NoDiskette : public DriveA {
 public:
  int ReadRoot(DirectoryListing&) override { return 71; }
  std::string Describe() const override { return "no diskette"; }
};

// How a run ended: it returned, a trap fired, or the program ended.
struct RunOutcome {
  enum class Kind { kReturned, kTrapFired, kEnded } kind = Kind::kReturned;
  Action action = Action::kNone;
  EndReason reason = EndReason::kQuit;
};

class ReportRig {
 public:
  ReportRig()
      : dos(dir.Path()),
        devices{screen, keys, printer, drive, clock, dos},
        runtime(devices),
        program(runtime) {
    ArmTraps();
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

  // One report with a key ready for the printer prompt.
  RunOutcome Report() {
    keys.Press("Enter");
    return Run([this] { RunReport(program); });
  }

  template <class Body>
  RunOutcome Run(Body&& body) {
    try {
      body();
    } catch (const TrapFired& fired) {
      return {RunOutcome::Kind::kTrapFired, fired.action, EndReason::kQuit};
    } catch (const ProgramEnded& end) {
      return {RunOutcome::Kind::kEnded, Action::kNone, end.reason};
    }
    return {};
  }

  // The characters of a screen row from a column on.
  std::string ScreenText(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length && c <= ScreenGrid::kColumns; ++c) {
      text.push_back(static_cast<char>(screen.At(row, c).character));
    }
    return text;
  }
  // The first row that starts with `text`, or 0.
  int RowStartingWith(const std::string& text) const {
    for (int row = 1; row <= ScreenGrid::kRows; ++row) {
      if (ScreenText(row, 1, static_cast<int>(text.size())) == text) return row;
    }
    return 0;
  }

  TempDir dir;
  ScreenGrid screen;
  AnsweringFrontEnd keys;
  WatchedPrinterPort printer;
  NoDiskette drive;
  SettableClock clock;
  DosFiles dos;
  Devices devices;
  Runtime runtime;
  Program program;
};

}  // namespace dz::testing
