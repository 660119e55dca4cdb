// The report run: the printer prompt and its key, the cover page, the working message,
// then the category sections and the table of contents.
#include "report/report_run.h"

#include <algorithm>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/index_lines.h"
#include "catalog/sorted_index.h"
#include "program/program.h"
#include "report/category_sections.h"
#include "report/page_layout.h"
#include "report/table_of_contents.h"
#include "runtime/commands.h"

namespace dz {
namespace {

// 66 lines: the title on line 31, the credit on line 33, the date on line 35.
void PrintCoverPage(Program& p) {
  const std::string date = p.Step([&] {
    const Date today = p.runtime.devices.clock.Today();
    return DateText(today.year, today.month, today.day);
  });
  PrintBlankLines(p, 30);
  PrintCentredLine(p, "Categorized Diskette Index");
  PrintBlankLines(p, 1);
  PrintCentredLine(p, kReportCredit);
  PrintBlankLines(p, 1);
  PrintCentredLine(p, date);
  PrintBlankLines(p, 31);
}

void WaitForPrinterReady(Program& p) {
  Console& con = p.console;
  p.Step([&] { con.Locate(11, 20); });
  p.Step([&] { con.PrintText("Please Get printer ready and press any key"); });
  p.Step([&] { con.NewLine(); });
  while (p.Step([&] { return con.PollKeyboard(); }).empty()) {
  }
}

void ShowWorking(Program& p) {
  Console& con = p.console;
  p.Step([&] { con.Locate(12, 33); });
  p.Step([&] { con.PrintText("Processing Index"); });
  p.Step([&] { con.NewLine(); });
  p.Step([&] { con.Locate(13, 35); });
  p.Step([&] { con.SetColor(17, 0); });
  p.Step([&] { con.PrintText("Please Wait"); });
  p.Step([&] { con.NewLine(); });
  p.Step([&] { con.SetColor(7, 0); });
}

}  // namespace

void RunReport(Program& p) {
  // Every report starts afresh: page 0, no entries, zero totals, whatever an earlier or an
  // abandoned report left behind.
  p.Step([&] { p.report = ReportState{}; });
  p.Step([&] { p.console.ClearScreen(); });
  p.Step([&] { p.printer.SetWidth("LPT1:", kPrinterWidth); });
  WaitForPrinterReady(p);
  p.Step([&] { p.printer.StartJob(PrintJob::kReport); });
  PrintCoverPage(p);
  ShowWorking(p);
  p.Step([&] { p.files.CloseAll(); });
  // A run that did not end with its sort (F2, F10, an error, a kill) left disk2.idx behind
  // DISK1.IDX: the report sorts first, so that it prints every diskette indexed.
  RefreshSortedIndex(p);
  // The sort and the report read their files up to a byte 26 only: what lay behind one was
  // not printed, and is said at the end. The notes look at both whole files (which the report
  // does not change), on a thread of their own while the report prints where the file
  // services take calls from several threads, at the end otherwise.
  DosFileServices& dos = p.runtime.devices.files;
  const auto byte26_notes = [&dos] {
    std::vector<std::string> notes;
    for (const char* file : {"DISK1.IDX", "disk2.idx"}) notes.push_back(Byte26Note(dos, file));
    return notes;
  };
  std::future<std::vector<std::string>> notes_ahead;
  if (dos.TakesCallsFromSeveralThreads()) {
    try {
      notes_ahead = std::async(std::launch::async, byte26_notes);
    } catch (const std::system_error&) {
      // no thread to be had: the notes are taken at the end
    }
  }
  PrintCategorySections(p);
  PrintTableOfContents(p);
  // The last page is on the paper (a command printing it has ended well) before the report
  // counts as done.
  p.Step([&] { p.printer.EndJob(); });
  for (const std::string& note : notes_ahead.valid() ? notes_ahead.get() : byte26_notes()) {
    if (!note.empty() &&
        std::find(p.end_notes.begin(), p.end_notes.end(), note) == p.end_notes.end()) {
      p.end_notes.push_back(note);
    }
  }
}

}  // namespace dz
