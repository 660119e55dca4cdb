// The program rig for the report: a date of the test's choice, the traps of F1, F2 and F10
// armed as the main menu arms them, and a report run with a key ready for the printer
// prompt.
#pragma once

#include "report/report_run.h"
#include "tests/support/program_fixture.h"

namespace dz::testing {

class ReportRig : public ProgramRig {
 public:
  ReportRig() {
    clock.today = {2003, 3, 5};
    ArmTraps();
  }

  // One report with a key ready for the printer prompt.
  RunOutcome Report() {
    keys.Press("Enter");
    return Run([this] { RunReport(program); });
  }
};

}  // namespace dz::testing
