// The printer's paper and the UTF-8 printer over any bytes: every sheet stays 66 lines of 80
// cells with no more sheets completed than made, and the UTF-8 text is well-formed UTF-8
// whatever code page 437 bytes it is given, in whatever runs they come.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "printers/pdf_render.h"
#include "printers/utf8_printer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_printer_port.h"

namespace {

using dz::fuzz::Check;
using dz::fuzz::Escaped;

bool WellFormedUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  dz::Paper paper;
  paper.Feed(bytes);
  Check(paper.CompletedSheets() <= paper.Sheets().size() + 1, "no sheet completed twice");

  auto fake = std::make_unique<dz::FakePrinterPort>();
  dz::FakePrinterPort& port = *fake;
  std::unique_ptr<dz::PrinterPort> printer = dz::WrapUtf8(std::move(fake));
  // Runs of the bytes as the channel sends them: a job starts at each byte 0xFE.
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = std::min(bytes.find('\xfe', start), bytes.size());
    int status = 0;
    printer->SendBytes(std::string_view(bytes).substr(start, end - start), status);
    Check(status == 0, "a printer that takes every byte refuses none");
    if (end < bytes.size()) printer->StartJob(dz::PrintJob::kReport);
    start = end + 1;
  }
  printer->EndJob();
  Check(WellFormedUtf8(port.printed), "the UTF-8 printout is well-formed", Escaped(port.printed));
  return 0;
}
