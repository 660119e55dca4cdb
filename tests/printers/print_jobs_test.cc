// Print jobs as a user with a page printer or a PDF meets them: an indexing run with labels
// and then the report, through the real binary. The raw file keeps the line printer's bytes;
// the PDF lays the labels on label sheets and starts the report on a page of its own; the
// UTF-8 text puts a form feed between the jobs; --printer-labels sends the labels away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/pdf_render.h"
#include "printers/utf8_printer.h"
#include "queries/print_pdf_command.h"
#include "tests/printers/printout_fixture.h"
#include "tests/support/scenario.h"

namespace dz {
namespace {

using testing::Scenario;

// Two diskettes with labels, then F2 and the report, then Esc.
const std::string kLabelsThenReport =
    "key Enter\n"
    "wait \"Press Function Key\"\n"
    "key F1\n"
    "wait \"Do you want to print labels (Y or N )\"\n"
    "type \"y\"\n"
    "wait \"Align Labels in Printer and\"\n"
    "type \" \"\n"
    "wait \"GAME\"\n"
    "type \"1\\r\"\n"
    "type \"Games\\r\"\n"
    "wait \"DO ANOTHER (Y or N) \"\n"
    "type \"Y\\r\"\n"
    "wait \"When Ready\"\n"
    "type \" \"\n"
    "wait \"GAME\"\n"
    "type \"1\\r\"\n"
    "wait \"DO ANOTHER (Y or N) \"\n"
    "type \"n\\r\"\n"
    "wait \"Press Function Key\"\n"
    "key F2\n"
    "wait \"press any key\"\n"
    "key Enter\n"
    "wait \"Press Function Key\"\n"
    "key Esc\n";

std::string Label(int n) {
  return "\r\n\r\n" + std::string(13, ' ') + "DSK100- " + std::to_string(n) + "\r\n\r\n\r\n\r\n";
}

std::string Utf8Of(const std::string& raw) {
  auto* recorder = new testing::RecordingPort;
  {
    std::unique_ptr<PrinterPort> printer = WrapUtf8(std::unique_ptr<PrinterPort>(recorder));
    for (const char c : raw) EXPECT_EQ(printer->Send(static_cast<unsigned char>(c)), 0);
    printer->Flush();
    return recorder->bytes;
  }
}

// The words of a page of pdftotext -bbox that read `text`.
std::vector<testing::WordBox> WordsOf(const std::string& pdf, int page, const std::string& text) {
  const std::string html = testing::RunShell("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                             std::to_string(page) + " '" + pdf + "' -");
  std::vector<testing::WordBox> found;
  size_t start = 0;
  for (size_t end = html.find('\n'); end != std::string::npos; end = html.find('\n', start)) {
    testing::WordBox box;
    if (testing::ParseWordBox(html.substr(start, end - start), &box) && box.text == text) {
      found.push_back(box);
    }
    start = end + 1;
  }
  return found;
}

std::string RunWith(const std::string& printer_args, std::string* raw_printout = nullptr,
                    Scenario* given = nullptr) {
  Scenario local;
  Scenario& s = given != nullptr ? *given : local;
  s.PutOnDiskette("GAME.EXE", 5000);
  const testing::ScenarioResult result = s.Run(kLabelsThenReport, printer_args);
  EXPECT_EQ(result.status, 0) << printer_args << "\n" << result.screen;
  if (raw_printout != nullptr) *raw_printout = s.Printout();
  return s.root.string();
}

TEST(PrintJobs, TheRawFileKeepsTheLinePrintersBytes) {
  std::string raw;
  RunWith("", &raw);
  const std::string labels = Label(1) + Label(2);
  ASSERT_EQ(raw.substr(0, labels.size()), labels);
  EXPECT_EQ(raw.find('\f'), std::string::npos);
  EXPECT_EQ(raw.find(static_cast<char>(kLabelMark)), std::string::npos);
  // The report follows the labels at once, as on continuous paper.
  EXPECT_GT(raw.size(), labels.size() + 66 * 2);
}

TEST(PrintJobs, APdfHasLabelSheetsAndTheReportOnPagesOfItsOwn) {
  DZ_SKIP_WITHOUT_POPPLER();
  Scenario raw_run;
  std::string raw;
  RunWith("", &raw, &raw_run);
  const std::string report = raw.substr((Label(1) + Label(2)).size());
  const std::string report_file = (raw_run.root / "REPORT.PRN").string();
  WriteWholeFile(report_file, report);
  const std::string report_pdf = (raw_run.root / "report.pdf").string();
  std::vector<std::string> args = {"print-pdf", report_file, report_pdf};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  ASSERT_EQ(RunPrintPdfCommand(3, argv.data()), 0);

  Scenario s;
  const std::string pdf = (s.root / "out.pdf").string();
  RunWith("--printer '" + pdf + "'", nullptr, &s);
  // Page 1: the label sheet; then the report's pages, each as the report alone gives it.
  const std::vector<testing::PageLines> pages = testing::PdfTextPages(pdf);
  const std::vector<testing::PageLines> report_pages = testing::PdfTextPages(report_pdf);
  ASSERT_EQ(pages.size(), report_pages.size() + 1);
  EXPECT_EQ(std::vector<testing::PageLines>(pages.begin() + 1, pages.end()), report_pages);
  // print-pdf of the raw printout finds the labels and makes the same document.
  const std::string raw_file = (raw_run.root / "LPT1.PRN").string();
  WriteWholeFile(raw_file, raw);
  const std::string from_raw = (raw_run.root / "from-raw.pdf").string();
  args = {"print-pdf", raw_file, from_raw};
  argv.clear();
  for (std::string& arg : args) argv.push_back(arg.data());
  ASSERT_EQ(RunPrintPdfCommand(3, argv.data()), 0);
  EXPECT_EQ(testing::PdfTextPages(from_raw), pages);
  // The two labels side by side on the first row of 2.75-inch labels, each DiskId in the
  // middle of its label.
  const std::vector<testing::WordBox> ids = WordsOf(pdf, 1, "DSK100-");
  ASSERT_EQ(ids.size(), 2u);
  const double label = 2.75 * 72;
  const double left = (612 - 3 * label) / 2;
  const double top = (792 - 3 * label) / 2;
  for (int n = 0; n < 2; ++n) {
    EXPECT_GT(ids[n].x_min, left + n * label + label / 4) << n;
    EXPECT_LT(ids[n].x_min, left + n * label + label / 2) << n;
    EXPECT_GT(ids[n].y_min, top + label / 3) << n;
    EXPECT_LT(ids[n].y_max, top + 2 * label / 3) << n;
  }
}

TEST(PrintJobs, Utf8TextPutsAFormFeedBetweenJobs) {
  std::string raw;
  RunWith("", &raw);
  Scenario s;
  std::string utf8;
  RunWith("--printer-encoding utf8", &utf8, &s);
  const std::string labels = Label(1) + Label(2);
  EXPECT_EQ(utf8, Utf8Of(labels) + "\f" + Utf8Of(raw.substr(labels.size())));
  // A later run appends to the file: its first job starts on a fresh page too.
  const std::string before = s.Printout();
  s.Run(
      "key Enter\nwait \"Press Function Key\"\nkey F2\nwait \"press any key\"\nkey Enter\n"
      "wait \"Press Function Key\"\nkey Esc\n",
      "--printer-encoding utf8");
  const std::string after = s.Printout();
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after[before.size()], '\f');
}

TEST(PrintJobs, LabelsGoToATargetOfTheirOwn) {
  std::string raw;
  RunWith("", &raw);
  Scenario s;
  const std::string labels_file = (s.root / "LABELS.PRN").string();
  std::string report;
  RunWith("--printer-labels '" + labels_file + "'", &report, &s);
  EXPECT_EQ(s.ReadFile(labels_file), Label(1) + Label(2));
  EXPECT_EQ(report, raw.substr((Label(1) + Label(2)).size()));
}

}  // namespace
}  // namespace dz
