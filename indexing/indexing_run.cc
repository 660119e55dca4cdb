#include "indexing/indexing_run.h"

#include "catalog/category_file.h"
#include "catalog/index_layout.h"
#include "indexing/category_picker.h"
#include "indexing/directory_capture.h"
#include "indexing/index_line.h"
#include "indexing/label.h"
#include "program/program.h"

namespace dz {
namespace {

constexpr int kPromptColumn = 25;

// Asked at the cursor, below the menu box; one key, not echoed.
void AskForLabels(Program& p) {
  Console& con = p.console;
  p.Step([&] { con.PrintText("Do you want to print labels (Y or N )"); });
  const std::string key = p.Step([&] { return con.WaitKey(); });
  p.Step([&] { p.labels_wanted = UpperOf(key) == "Y"; });
  // The labels of the run are one print job.
  if (p.labels_wanted) p.Step([&] { p.printer.StartJob(PrintJob::kLabels); });
}

void PromptLine(Program& p, int row, std::string_view text) {
  Console& con = p.console;
  p.Step([&] { con.Locate(row, kPromptColumn); });
  p.Step([&] { con.PrintText(text); });
  p.Step([&] { con.NewLine(); });
}

void WaitForDiskette(Program& p) {
  if (p.labels_wanted) {
    PromptLine(p, 11, "   Align Labels in Printer and");
  }
  PromptLine(p, 12, "Insert Diskette and Press Any Key");
  PromptLine(p, 13, "           When Ready");
  while (p.Step([&] { return p.console.PollKeyboard(); }).empty()) {
  }
  if (DisketteChanger* changer = p.runtime.devices.changer) {
    p.Step([&] { changer->DisketteWanted(); });
  }
}

// One diskette from the prompt to the continuation question; the counter advances
// whatever the answer. Gives the answer.
std::string IndexDiskette(Program& p) {
  p.Step([&] { p.console.ClearScreen(); });
  const Extended disk_counter = ReadDiskCounter(p);
  WaitForDiskette(p);
  p.Step([&] { p.disk_id = DiskIdFor(disk_counter); });
  if (p.labels_wanted) {
    PrintLabel(p, p.disk_id);
  }
  DrawCategoryPicker(p);
  CaptureAndCategorise(p);
  const std::string answer = p.Step([&] { return p.console.InputText("DO ANOTHER (Y or N) "); });
  AdvanceDiskCounter(p);
  if (DisketteChanger* changer = p.runtime.devices.changer) {
    p.Step([&] { changer->DisketteCounted(p.disk_id); });
  }
  return answer;
}

}  // namespace

std::string DiskIdFor(Extended disk_counter) { return DiskIdOf(1 + disk_counter); }

void RunIndexing(Program& p) {
  p.Step([&] { p.picker_format.Set(kPickerCellFormat); });
  p.Step([&] { p.error_trap.Install(); });
  AskForLabels(p);
  OpenCategoryFileForIndexing(p);
  LoadCategoryTable(p);
  for (;;) {
    const std::string answer = IndexDiskette(p);
    if (!p.Step([&] { return UpperOf(answer) == "Y"; })) {
      break;
    }
  }
  // The run's labels are complete: a command printing them has ended well.
  if (p.labels_wanted) p.Step([&] { p.printer.EndJob(); });
  SortIndex(p);
}

}  // namespace dz
