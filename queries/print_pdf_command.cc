#include "queries/print_pdf_command.h"

#include <cstdio>

#include "printers/pdf_printer.h"

namespace dz {

int RunPrintPdfCommand(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "print-pdf";
  if (argc != 3) {
    std::fprintf(stderr, "usage: dizoruz %s IN OUT.pdf\n", name);
    return 2;
  }
  const PdfOutcome outcome = WritePrintoutPdf(argv[1], argv[2]);
  if (outcome.status != 0) {
    std::fprintf(stderr, "dizoruz %s: %s\n", name, outcome.detail.c_str());
    return 1;
  }
  return 0;
}

}  // namespace dz
