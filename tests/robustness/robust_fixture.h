// The program rig for the fault tests: a printer port of the test's choice, and a user who,
// whenever the program beeps for a failure, mends what failed and presses a key.
#pragma once

#include <string>
#include <vector>

#include "app/shell.h"
#include "indexing/indexing_run.h"
#include "report/report_run.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/support/program_fixture.h"

namespace dz::testing {

// What the error handler shows for a failure it does not mend.
constexpr const char* kApology = "An unexpected Error has occured -- Sorry .Please try again";

// The rig with a user who, whenever the program beeps for a failure, mends what failed and
// presses a key. The printer is a fake port unless a test gives its own.
class Rig : public ProgramRig {
 public:
  explicit Rig(PrinterPort* printer_port = nullptr, RigFiles files = RigFiles::kWorkFolder)
      : ProgramRig(printer_port, files) {
    keys.MendAfterEachBell();
  }

  // The whole program from its title screen; gives how it ended.
  EndReason RunAll() { return RunProgram(program); }
  // An indexing run on its own.
  RunOutcome Index() { return RunFlow(RunIndexing); }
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
