#include "queries/print_pdf_command.h"

#include <gtest/gtest.h>

#include <fstream>

#include "printers/pdf_printer.h"
#include "tests/printers/printout_fixture.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

int RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return RunPrintPdfCommand(static_cast<int>(argv.size()), argv.data());
}

TEST(PrintPdfCommand, MakesTheDocumentThePrinterWouldHaveMade) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  const std::string printout =
      testing::PrinterPage(testing::TocLikeLines()) + "\r\n\r\n             DSK100- 1\r\n";
  std::ofstream(dir.PathOf("LPT1.PRN"), std::ios::binary) << printout;
  {
    PdfPrinter printer(dir.PathOf("printer.pdf"));
    for (char c : printout) ASSERT_EQ(printer.Send(static_cast<unsigned char>(c)), 0);
  }
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("LPT1.PRN"), dir.PathOf("command.pdf")}), 0);
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("command.pdf")), 2);
  EXPECT_EQ(testing::PdfTextPages(dir.PathOf("command.pdf")),
            testing::PdfTextPages(dir.PathOf("printer.pdf")));

  std::ofstream(dir.PathOf("EMPTY.PRN"));
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("EMPTY.PRN"), dir.PathOf("empty.pdf")}), 0);
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("empty.pdf")), 1)
      << "an empty printout is one blank page";
}

TEST(PrintPdfCommand, RefusesWrongArgumentsAndUnreadableFiles) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case kCases[] = {
      {{"print-pdf", "LPT1.PRN"}, 2, "usage: dizoruz print-pdf IN OUT.pdf\n"},
      {{"print-pdf", dir.PathOf("NONE.PRN"), dir.PathOf("out.pdf")},
       1,
       "dizoruz print-pdf: open(" + dir.PathOf("NONE.PRN") + "): No such file or directory\n"},
      {{"print-pdf", dir.Path(), dir.PathOf("out.pdf")},
       1,
       "dizoruz print-pdf: read(" + dir.Path() + "): Is a directory\n"},
      {{"print-pdf", "/dev/null", dir.PathOf("missing/out.pdf")},
       1,
       "dizoruz print-pdf: open(" + dir.PathOf("missing/out.pdf.tmp") +
           "): No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommand(c.args), c.status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
}

}  // namespace
}  // namespace dz
