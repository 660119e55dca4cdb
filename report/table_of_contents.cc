/*
 * Prints the closing list from the entries and totals already gathered in the report state, so it
 * must run after the sections. Each entry reads its category record for the name and adds three
 * lines to the running count. That count decides when a page is filled up and a new header
 * printed, and how many blank lines follow the grand totals.
 */
#include "report/table_of_contents.h"

#include <algorithm>
#include <string>

#include "catalog/category_file.h"
#include "program/program.h"
#include "report/page_layout.h"

namespace dz {
namespace {

constexpr size_t kLeaderLength = 55;
constexpr int kHeaderLines = 7;
constexpr int kEntryLines = 3;
constexpr int kBreakAt = 60;
constexpr int kGrandTotalLines = 2;
constexpr Extended kDisketteBytes = 360000;

void PrintTocHeader(Program& p) {
  PrintPageNumberLine(p);
  for (const std::string_view text : {std::string_view("Table of Contents"), kReportCredit}) {
    PrintCentredLine(p, text);
    PrintBlankLines(p, 1);
  }
  PrintRuleLine(p);
  p.Step([&] {
    p.printer.Text("Category           ");
    p.printer.Text(std::string(53, ' '));
    p.printer.Text("Page #");
    p.printer.LineEnd();
  });
  // One page number line, two centred lines with a blank after each, the rule and the column
  // heading: 1 + 4 + 1 + 1 = 7.
  p.Step([&] { p.report.line_count = kHeaderLines; });
}

// The name field as stored, full stops, the first page. A page number of five characters
// or more fills the line to column 80, where the printer channel ends it by itself; no
// second line end is written then, so an entry always takes three lines.
void PrintNameLine(Program& p, const TocEntry& entry) {
  const std::string leader(TocLeaderLength(NumberForm(entry.page).size()), '.');
  p.Step([&] {
    p.printer.Text(p.files.FieldText(kCategoryFile, kNameView));
    p.printer.Text(leader);
    p.printer.Number(entry.page);
    if (p.printer.ColumnCount() != 0) {
      p.printer.LineEnd();
    }
  });
}

void PrintEntry(Program& p, const TocEntry& entry) {
  const CategoryTotals totals = p.report.Totals(entry.category);
  // Must come before PrintNameLine, which prints the name the bound field holds at that moment.
  p.Step([&] { p.files.ReadRecord(kCategoryFile, entry.category); });
  PrintNameLine(p, entry);
  p.Step([&] {
    p.printer.Text("   ");
    p.printer.Number(totals.files);
    p.printer.Text(" files = ");
    p.printer.Number(totals.bytes);
    p.printer.Text(" bytes");
    p.printer.LineEnd();
  });
  p.Step([&] {
    p.printer.Text("    These Files could be put on approx.");
    // One more than the number of full diskettes: 359999 bytes give 1, 360000 give 2.
    p.printer.Number(FloorOf(totals.bytes / kDisketteBytes + 1));
    p.printer.Text(" diskettes");
    p.printer.LineEnd();
  });
}

void PrintGrandTotals(Program& p) {
  const ReportState& r = p.report;
  p.Step([&] {
    p.printer.Text("    Grand Total");
    p.printer.ZoneMove();
    p.printer.Number(r.grand_bytes);
    p.printer.Text(" Bytes");
    p.printer.LineEnd();
  });
  p.Step([&] {
    // As wide as the "Grand Total" text above with its indent, so both zone moves start from the
    // same column.
    p.printer.Text(std::string(15, ' '));
    p.printer.ZoneMove();
    p.printer.Number(r.grand_files);
    p.printer.Text(" Files");
    p.printer.LineEnd();
  });
}

}  // namespace

size_t TocLeaderLength(size_t form_length) {
  const size_t room = kPrinterWidth - kCategoryNameWidth;
  // The first test keeps the unsigned difference from wrapping when the number alone fills the
  // room.
  return form_length >= room ? 0 : std::min(kLeaderLength, room - form_length);
}

void PrintTableOfContents(Program& p) {
  ReportState& r = p.report;
  PrintTocHeader(p);
  for (int k = 0; k < r.toc_count; ++k) {
    PrintEntry(p, r.toc[k]);
    p.Step([&] { r.line_count = Store(r.line_count + kEntryLines); });
    // Eighteen entries bring the count to 7 + 54 = 61; 5 blank lines then complete the page and
    // the header sets the count back to 7.
    if (r.line_count >= kBreakAt) {
      PrintBlankLines(p, kPageLines - r.line_count);
      PrintTocHeader(p);
    }
  }
  PrintGrandTotals(p);
  PrintBlankLines(p, kPageLines - r.line_count - kGrandTotalLines);
}

}  // namespace dz
