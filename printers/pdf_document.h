// A PDF document written as it is made: each page goes to the file when it is added, in one
// compressed content stream, and what the end of the file must list of every page (where
// its objects begin) goes to an unlinked scratch file beside the document. The memory it
// takes is the same for a document of one page or of a hundred thousand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "printers/pdf_font.h"

struct z_stream_s;

namespace dz {

// The numbers of a document, to three places: a value is rounded to thousandths once, so
// that a corner two rectangles share is the same number in both, and is written without
// trailing zeros ("7.2", "18", "-0.5").
int64_t PdfThousandths(double value);
void AppendPdfNumber(std::string& out, double value);

// Writes the document to `fd` (open for writing, not owned), whose file `name` is used in
// messages and whose folder holds the scratch file. Pages are `width` x `height` points and
// show text in `font` as the resource /F1, by two-byte codes: 0 and the code page 437 code
// of the character, each advancing one column, with the character's Unicode for text
// extraction. A failure is kept, the first one, and nothing more is written after it.
class PdfDocumentWriter {
 public:
  PdfDocumentWriter(int fd, const std::string& name, const PrinterFont& font, double width,
                    double height, std::string_view title);
  ~PdfDocumentWriter();
  PdfDocumentWriter(const PdfDocumentWriter&) = delete;
  PdfDocumentWriter& operator=(const PdfDocumentWriter&) = delete;

  // A page drawn by `content`: PDF drawing operators, in points from the bottom left.
  void AddPage(std::string_view content);
  // Writes the end of the document (the page tree and the cross-reference table), with one
  // blank page when none was added. False on a failure, now or earlier.
  bool Finish();

  bool Failed() const { return error_number_ != 0; }
  int ErrorNumber() const { return error_number_; }
  // The step that failed and its file, as "write(OUT.pdf.tmp)".
  const std::string& FailedStep() const { return failed_step_; }

 private:
  void Put(std::string_view bytes);
  void BeginObject(uint32_t number);
  void PutStream(std::string_view dictionary, std::string_view data);
  void PutFont(const PrinterFont& font);
  void Drain();
  void DrainScratch();
  void Fail(std::string step, int error_number);

  int fd_;
  std::string name_;
  int scratch_fd_ = -1;
  double width_;
  double height_;
  uint64_t offset_ = 0;  // bytes of the document so far
  std::string out_;      // the document's bytes not yet written
  std::string scratch_;  // the cross-reference lines not yet written
  struct Deflater {
    void operator()(z_stream_s* stream) const;
  };
  std::unique_ptr<z_stream_s, Deflater> deflater_;  // kept from one stream to the next
  std::string deflated_;                            // a stream, compressed
  uint64_t fixed_offsets_[10] = {};                 // the objects before the first page's
  uint32_t pages_ = 0;
  int error_number_ = 0;
  std::string failed_step_;
};

}  // namespace dz
