// Readable text in place of raw code page 437: a printer that passes every byte on to
// another one as its glyph in UTF-8, so that a file opens in any editor and `|lp` prints
// text through the spooler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/printer_port.h"

namespace dz {

// Wraps a printer target: CR, LF and FF go on as they are (the printer acts on them), NUL
// not at all (the printer ignores it), every other byte as the UTF-8 of its code page 437
// glyph (control codes as the PC's symbols, 196 as U+2500 and so on).
// A report and the labels of a run each start on a fresh page: a form feed goes first
// when anything has been printed since the last one, or when the target was not `fresh`
// (a file that already held a printout).
std::unique_ptr<PrinterPort> WrapUtf8(std::unique_ptr<PrinterPort> inner, bool fresh = true);

// A byte counts as printed once the first byte of its UTF-8 went out; the rest of it goes
// out before anything else, at the next byte or Flush(). A byte refused by the target has
// sent nothing of its own, so a retry never leaves a broken character behind.
class Utf8Printer : public PrinterPort {
 public:
  Utf8Printer(std::unique_ptr<PrinterPort> inner, bool fresh);
  ~Utf8Printer() override;

  int Send(unsigned char byte) override;
  void Flush() override;
  int HandOver() override;
  int StartJob(PrintJob job) override;
  int EndJob() override;
  std::vector<std::string> Problems() const override { return inner_->Problems(); }
  std::string Describe() const override { return inner_->Describe(); }
  std::string FailureReason() const override { return inner_->FailureReason(); }

 private:
  // Sends the rest of an earlier character; 0, or the status of the byte that failed.
  int SendPending();

  std::unique_ptr<PrinterPort> inner_;
  std::string pending_;
  bool page_used_;  // something was printed since the last form feed
};

}  // namespace dz
