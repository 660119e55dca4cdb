// print-pdf's reading of a printout over any bytes, in pieces of any size: the first byte
// picks the size of the pieces and the encoding asked for, the rest is the printout. The
// pieces give what the whole printout gives (the same marked printer's bytes, or the same
// problem at the same offset), and marking only adds label marks and form feeds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "printers/pdf_render.h"
#include "queries/print_pdf_command.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/queries/printout_pieces.h"

namespace {

using dz::fuzz::Check;
using dz::fuzz::Escaped;

// Whether `marked` is `bytes` with label marks and form feeds put in.
bool OnlyMarksAdded(const std::string& bytes, const std::string& marked) {
  size_t at = 0;
  for (const char c : marked) {
    if (at < bytes.size() && c == bytes[at]) {
      ++at;
    } else if (c != static_cast<char>(dz::kLabelMark) && c != '\f') {
      return false;
    }
  }
  return at == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 32 + 1;
  const auto encoding = static_cast<dz::PrintoutEncoding>(data[0] / 32 % 3);
  const std::string printout(reinterpret_cast<const char*>(data) + 1, size - 1);
  const dz::testing::MarkedPrintout whole = dz::testing::MarkedWhole(printout, encoding);
  const dz::testing::MarkedPrintout pieces = dz::testing::MarkedInPieces(printout, encoding, piece);
  Check(pieces.done == whole.done && pieces.problem == whole.problem,
        "pieces are refused as the whole printout is", whole.problem + " / " + pieces.problem);
  Check(pieces.marked == whole.marked, "pieces are marked as the whole printout is",
        Escaped(whole.marked) + "\n" + Escaped(pieces.marked));
  if (whole.done) {
    std::string bytes;
    std::string problem;
    dz::PrinterBytesOf(printout, encoding, bytes, problem);
    Check(OnlyMarksAdded(bytes, whole.marked), "marking only adds marks and form feeds",
          Escaped(bytes) + "\n" + Escaped(whole.marked));
  }
  return 0;
}
