#include "indexing/indexing_run.h"

#include "catalog/category_file.h"
#include "catalog/index_layout.h"
#include "indexing/category_picker.h"
#include "indexing/directory_capture.h"
#include "indexing/index_line.h"
#include "indexing/indexing_answers.h"
#include "indexing/label.h"
#include "program/program.h"

namespace dz {
namespace {

constexpr int kPromptColumn = 25;

// Asked at the cursor, below the menu box; one key, not echoed.
void AskForLabels(Program& p, IndexingAnswers* answers) {
  Console& con = p.console;
  p.Step([&] { con.PrintText("Do you want to print labels (Y or N )"); });
  if (answers != nullptr) {
    p.Step([&] { p.labels_wanted = answers->LabelsWanted(); });
  } else {
    const std::string key = p.Step([&] { return con.WaitKey(); });
    p.Step([&] { p.labels_wanted = UpperOf(key) == "Y"; });
  }
  // The labels of the run are one print job.
  if (p.labels_wanted) p.Step([&] { p.printer.StartJob(PrintJob::kLabels); });
}

void PromptLine(Program& p, int row, std::string_view text) {
  Console& con = p.console;
  p.Step([&] { con.Locate(row, kPromptColumn); });
  p.Step([&] { con.PrintText(text); });
  p.Step([&] { con.NewLine(); });
}

void SettleRecorder(Program& p) {
  if (DisketteRecorder* recorder = p.runtime.devices.recorder) recorder->Settle();
}

void WaitForDiskette(Program& p, IndexingAnswers* answers) {
  // The diskette before is done with before the user is asked for the next one.
  SettleRecorder(p);
  if (p.labels_wanted) {
    PromptLine(p, 11, "   Align Labels in Printer and");
  }
  PromptLine(p, 12, "Insert Diskette and Press Any Key");
  PromptLine(p, 13, "           When Ready");
  while (answers == nullptr && p.Step([&] { return p.console.PollKeyboard(); }).empty()) {
  }
  if (DisketteChanger* changer = p.runtime.devices.changer) {
    p.Step([&] { changer->DisketteWanted(); });
  }
}

// One diskette from the prompt to the continuation question; the counter advances
// whatever the answer. Gives the answer.
std::string IndexDiskette(Program& p, IndexingAnswers* answers) {
  p.Step([&] { p.console.ClearScreen(); });
  const Extended disk_counter = ReadDiskCounter(p);
  WaitForDiskette(p, answers);
  p.Step([&] { p.disk_id = DiskIdFor(disk_counter); });
  if (p.labels_wanted) {
    PrintLabel(p, p.disk_id);
  }
  DrawCategoryPicker(p);
  CaptureAndCategorise(p, answers);
  std::string answer;
  if (answers == nullptr) {
    answer = p.Step([&] { return p.console.InputText("DO ANOTHER (Y or N) "); });
  }
  // A fed diskette is counted in the feed's log straight after its counter advances (a kill
  // between the two would index it again): what the recorder says of it (a DiskId recorded
  // again) comes before both, while it is still in the drive.
  DisketteChanger* changer = p.runtime.devices.changer;
  if (changer != nullptr) SettleRecorder(p);
  AdvanceDiskCounter(p);
  if (changer != nullptr) p.Step([&] { changer->DisketteCounted(p.disk_id); });
  // Answers are asked once the diskette is counted: whether another follows may depend on
  // it (the feed's next image), and the question writes nothing.
  if (answers != nullptr) {
    answer = p.Step([&] { return std::string(answers->AnotherDiskette(p) ? "Y" : "N"); });
  }
  return answer;
}

void Run(Program& p, IndexingAnswers* answers) {
  // However the run ends (after its last diskette, by a key trap, by the end of the
  // program), the diskette last listed is recorded, and the records are on the disk, before
  // the run is left.
  struct SettleAtTheEnd {
    Program& p;
    ~SettleAtTheEnd() {
      if (DisketteRecorder* recorder = p.runtime.devices.recorder) recorder->RunEnded();
    }
  } settle_at_the_end{p};
  p.Step([&] { p.picker_format.Set(kPickerCellFormat); });
  if (answers == nullptr) {
    p.Step([&] { p.error_trap.Install(); });
  }
  AskForLabels(p, answers);
  OpenCategoryFileForIndexing(p);
  LoadCategoryTable(p);
  for (;;) {
    const std::string answer = IndexDiskette(p, answers);
    if (!p.Step([&] { return UpperOf(answer) == "Y"; })) {
      break;
    }
  }
  // The run's labels are complete: a command printing them has ended well.
  if (p.labels_wanted) p.Step([&] { p.printer.EndJob(); });
  SortIndex(p);
}

}  // namespace

void RunIndexing(Program& p) { Run(p, nullptr); }

void RunAnsweredIndexing(Program& p, IndexingAnswers& answers) { Run(p, &answers); }

std::string DiskIdFor(Extended disk_counter) { return DiskIdOf(1 + disk_counter); }

}  // namespace dz
