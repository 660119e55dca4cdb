// A printer target that makes a PDF of the printout, for users without a line printer: the
// bytes LPT1: receives are kept beside the document and the document is drawn anew from them.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "pc/printer_port.h"
#include "printers/pdf_render.h"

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

// Draws the sheets as a PDF of US Letter pages (8.5 x 11 inches, the size of the fanfold
// sheet): 80 columns at 10 to the inch and 66 lines in the height less a quarter-inch margin
// at every edge, in DejaVu Sans Mono (found through fontconfig). The shade, block and
// line-drawing characters are drawn as filled shapes that join across cells; their glyphs
// lie under them in white, so that the text of the document can still be searched and
// copied. No sheet at all gives one blank page. The document is written to `path`.tmp and
// renamed over `path`, so that `path` always holds a complete document.
PdfOutcome WritePdfFile(std::span<const PaperSheet> sheets, const std::string& path);

// The bytes go to a spool file, `path`.prn, each written through at once (no fsync), and
// the PDF is drawn from all the spool holds: when a sheet is completed and at Flush(). A
// spool left by an earlier run is continued, as paper would be, so the document grows from
// run to run; delete the spool to start afresh. Whatever way the program ends, `path` holds
// the last drawing: after Flush() or the end of the program everything printed, after a
// sudden end (a signal) every sheet completed. A long printout is drawn after every sheet
// while it has up to 32 sheets and from then on whenever it has grown by an eighth, so the
// work stays in proportion to its length; Flush() always draws what is new.
//
// Failures: a spool that cannot be opened refuses the byte with a time-out (24); a full disk
// is out of paper (27), any other failure an input/output error (57). A drawing that fails
// is reported with the next byte, which it refuses; the next byte draws again first. After a
// failure the spool is opened again at the next byte.
class PdfPrinter : public PrinterPort {
 public:
  explicit PdfPrinter(std::string path);
  ~PdfPrinter() override;

  int Send(unsigned char byte) override;
  void Flush() override;
  // A report and a run's labels begin with a form feed, every label with the label mark:
  // the document starts them on a fresh page, and lays the labels out on label sheets.
  int StartJob(PrintJob job) override;
  std::string Describe() const override { return path_; }

 private:
  int OpenSpool();
  void CloseSpool();
  bool DrawingDue() const;
  int Draw();

  std::string path_;
  std::string spool_path_;
  int spool_fd_ = -1;
  bool spool_loaded_ = false;
  Paper paper_;
  bool drawn_ = true;        // the document shows every byte received
  size_t drawn_sheets_ = 0;  // completed sheets at the last drawing
  int deferred_status_ = 0;  // a failed drawing, reported with the next byte
};

}  // namespace dz
