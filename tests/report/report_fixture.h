// The program rig for the report: a date of the test's choice, the traps of F1, F2 and F10
// armed as the main menu arms them, and a report run with a key ready for the printer
// prompt; and the index lines of listed files.
#pragma once

#include <string>
#include <vector>

#include "report/report_run.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/support/program_fixture.h"

namespace dz::testing {

class ReportRig : public ProgramRig {
 public:
  explicit ReportRig(PrinterPort* printer_port = nullptr, RigFiles files = RigFiles::kWorkFolder)
      : ProgramRig(printer_port, files) {
    clock.today = {2003, 3, 5};
    ArmTraps();
  }

  // One report with a key ready for the printer prompt.
  RunOutcome Report() {
    keys.Press("Enter");
    return Run([this] { RunReport(program); });
  }
};

// A file as the directory listing gives it; `size` is the size field's text.
struct ListedFile {
  std::string name;
  std::string extension;
  std::string size;
  int disk = 1;  // the DiskId is DSK100- and this number
};

// The IndexLines of `files`, all under `category`.
inline std::string IndexOf(Extended category, const std::vector<ListedFile>& files) {
  std::string index;
  for (const ListedFile& f : files)
    index += IndexLine(category, f.name, f.extension, f.size, f.disk);
  return index;
}

}  // namespace dz::testing
