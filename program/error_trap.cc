// The error trap: before the recovery handler is installed every error ends the program
// with the error line; once installed, printer failures and a drive that is not ready are
// answered with a prompt and a retry of the failed step, anything else with the apology.
#include <string>

#include "program/program.h"

namespace dz {
namespace {

bool IsPrinterFailure(int number) {
  return number == kErrPrinterTimeout || number == kErrOutOfPaper || number == kErrDeviceIo;
}

}  // namespace

void ErrorTrap::Dispatch(const RunError& error, int location) {
  const int number = error.number;
  if (!installed_ || running_) {
    DefaultPath(error, location);
  }
  running_ = true;
  Program& p = program_;
  Console& con = p.console;
  if (IsPrinterFailure(number)) {
    p.Step([&] { con.Beep(); });
    p.Step([&] { con.Locate(10, 30); });
    p.Step([&] { con.PrintText("Turn printer on and press any key"); });
    p.Step([&] { con.NewLine(); });
    WaitForKey();
  } else if (number == kErrDriveNotReady) {
    p.Step([&] { con.Beep(); });
    p.Step([&] { con.Locate(p.file_row, 15); });
    p.Step([&] { con.PrintText("Please Insert Diskette and Press any key when ready"); });
    p.Step([&] { con.NewLine(); });
    WaitForKey();
  } else {
    p.Step([&] { con.PrintText("An unexpected Error has occured -- Sorry .Please try again"); });
    p.Step([&] { con.NewLine(); });
    ended_by_ = error;
    p.EndOfProgram(EndReason::kError);
  }
  running_ = false;  // the retry
}

void ErrorTrap::DefaultPath(const RunError& error, int location) {
  Console& con = program_.console;
  ended_by_ = error;
  con.SetColor(7, 0);
  con.NewLine();
  con.PrintText("Error");
  con.PrintText(NumberForm(error.number));
  con.PrintText(" at pgm-ctr:");
  con.PrintText(NumberForm(location));
  program_.EndOfProgram(EndReason::kError);
}

void ErrorTrap::WaitForKey() {
  while (program_.Step([&] { return program_.console.PollKeyboard(); }).empty()) {
  }
}

}  // namespace dz
