// A printer target that makes a PDF of the printout, for users without a line printer: the
// bytes LPT1: receives are kept beside the document and the document is drawn anew from them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/printer_port.h"
#include "printers/pdf_render.h"
#include "printers/printer_targets.h"

namespace dz {

// True for a printer target that names a PDF: a path ending in ".pdf", in any case.
bool IsPdfTarget(const std::string& target);

// The printer whose paper is the PDF document at `path`.
std::unique_ptr<PrinterPort> MakePdfPrinter(const std::string& path);

// The outcome of writing a PDF: 0, or the printer status of the failure (24 the file could
// not be created, 27 the disk is full, 57 any other failure) with a text such as
// "write(OUT.pdf.tmp): No space left on device".
struct PdfOutcome {
  int status = 0;
  std::string detail;
};

// Draws the printout in the file `printout` (the bytes LPT1: received) as a PDF of US Letter
// pages (8.5 x 11 inches, the size of the fanfold sheet): 80 columns at 10 to the inch and 66
// lines in the height less a quarter-inch margin at every edge, in DejaVu Sans Mono (found
// through fontconfig). The shade, block and line-drawing characters are drawn as filled
// shapes that join across cells; their glyphs lie under them in white, so that the text of
// the document can still be searched and copied. No sheet at all gives one blank page. The
// printout is read and drawn a sheet at a time, and each page is written as it is drawn, so
// that a printout of any length takes the same memory. The document is written to
// `path`.tmp and renamed over `path`, so that `path` always holds a complete document.
PdfOutcome WritePrintoutPdf(const std::string& printout, const std::string& path);
// The same from what `feed` lays onto the paper it is given; it stops early when `failed`
// turns true (the document could not be written), and gives the status of a failure of its
// own (reading its input).
using PaperFeed = std::function<PdfOutcome(Paper& paper, const std::function<bool()>& failed)>;
PdfOutcome WritePaperPdf(const PaperFeed& feed, const std::string& path);
// The same from the printer's bytes in memory.
PdfOutcome WritePrinterBytesPdf(std::string_view bytes, const std::string& path);

// The bytes go to a spool file, `path`.prn, through the buffer of a file printer target (so
// its failures are those of a file target: a spool that cannot be opened refuses the byte
// with a time-out (24), a full disk is out of paper (27), any other failure an input/output
// error (57); the bytes it did not take go out at the next try). At every checkpoint - a key
// wait (Flush), the end of a printout (HandOver), the end of the program - the spool is
// handed over whole and, when anything was printed since the last one, the PDF is drawn
// from all the spool holds. So `path` holds the document as it stood at the last
// checkpoint, however the program ends later, and the spool everything handed over; a
// spool left by an earlier run is continued, as paper would be, so the document grows from
// run to run (delete the spool to start afresh). A drawing that fails at HandOver is its
// status; at Flush it is reported with the next byte, which it refuses; the next byte tries
// the checkpoint again first.
class PdfPrinter : public PrinterPort {
 public:
  explicit PdfPrinter(std::string path);
  ~PdfPrinter() override;

  int Send(unsigned char byte) override;
  size_t SendBytes(std::string_view bytes, int& status) override;
  void Flush() override;
  int HandOver() override;
  // A report and a run's labels begin with a form feed, every label with the label mark:
  // the document starts them on a fresh page, and lays the labels out on label sheets.
  int StartJob(PrintJob job) override;
  std::string Describe() const override { return path_; }

 private:
  int Checkpoint();

  std::string path_;
  std::string spool_path_;
  FilePrinterTarget spool_;
  bool drawn_ = true;        // the document shows every byte handed over
  int deferred_status_ = 0;  // a failed checkpoint at Flush, reported with the next byte
};

}  // namespace dz
