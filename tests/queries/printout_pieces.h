// A printout given to print-pdf's two passes in pieces, and the same printout given whole,
// for tests that the size of the pieces changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "queries/print_pdf_command.h"

namespace dz::testing {

// The marked printer's bytes of a printout, or the problem that refuses it.
struct MarkedPrintout {
  bool done = false;
  std::string marked;
  std::string problem;
};

// The printout whole: PrinterBytesOf, then MarkPrintJobs.
inline MarkedPrintout MarkedWhole(std::string_view printout, PrintoutEncoding encoding) {
  MarkedPrintout whole;
  std::string bytes;
  whole.done = PrinterBytesOf(printout, encoding, bytes, whole.problem);
  if (whole.done) whole.marked = MarkPrintJobs(bytes);
  return whole;
}

// The printout in pieces of `piece` bytes, through both passes, the printer's bytes going on
// to the marker as they are decoded (as print-pdf does).
inline MarkedPrintout MarkedInPieces(std::string_view printout, PrintoutEncoding encoding,
                                     size_t piece) {
  const auto feed = [&](PrintoutDecoder& decoder) {
    for (size_t at = 0; at < printout.size(); at += piece) decoder.Feed(printout.substr(at, piece));
    return decoder.Finish();
  };
  MarkedPrintout streamed;
  PrintoutDecoder check(encoding);
  if (!feed(check)) {
    streamed.problem = check.Problem();
    return streamed;
  }
  PrintJobMarker marker([&](std::string_view bytes) { streamed.marked.append(bytes); });
  PrintoutDecoder decode(check.Encoding(), [&](std::string_view bytes) { marker.Feed(bytes); });
  streamed.done = feed(decode);
  marker.Finish();
  return streamed;
}

}  // namespace dz::testing
