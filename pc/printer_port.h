// The printer port LPT1: one byte at a time, each answered with the printer's status.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dz {

// The print jobs of the program: a report, the labels of one indexing run, and each label
// of them. A page printer or a PDF begins a report and a run's labels on a fresh page; the
// byte stream of a line printer knows no jobs.
enum class PrintJob { kReport, kLabels, kLabel };

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends one byte. Returns 0 when it went out, otherwise the error number of the status:
  // 27 out of paper, 57 input/output error, 24 time-out. A failed byte was not printed.
  virtual int Send(unsigned char byte) = 0;
  // The bytes as Send takes them one after another, up to the first one refused: gives
  // how many went out, and the status of the refused one in `status` (0 when none was).
  // A target that holds bytes back may take them in one go.
  virtual size_t SendBytes(std::string_view bytes, int& status) {
    status = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if ((status = Send(static_cast<unsigned char>(bytes[i]))) != 0) return i;
    }
    return bytes.size();
  }
  // Called before the first byte of a job. Returns 0, or the status of a failure as Send
  // gives it; a target that knows no jobs does nothing.
  virtual int StartJob(PrintJob /*job*/) { return 0; }
  // Hands over bytes a target may hold back; called when the program waits for a key and
  // at its end.
  virtual void Flush() {}
  // Hands over every byte held back, opening the target again when a failure closed it.
  // Returns 0 when all went out, otherwise the status of the failure; the bytes stay held
  // for the next try. Called when a printout is complete, so that a failure shows while the
  // user can still mend it rather than at the end of the program, when nothing can.
  virtual int HandOver() {
    Flush();
    return 0;
  }
  // Ends a print job (a report, a run's labels): hands its bytes over, and a target that
  // runs a command for the job waits for it. Returns 0, or the status of a failure; the
  // job can then be ended again (a command that failed is given the job once more).
  virtual int EndJob() { return HandOver(); }
  // What went wrong on the way, for standard error at the end of the program (a command's
  // failure with its last error lines); empty when nothing did.
  virtual std::vector<std::string> Problems() const { return {}; }
  // Where the printer points, for the title screen ("LPT1.PRN", "|lp").
  virtual std::string Describe() const = 0;
  // The system's account of the last failure ("No space left on device"), for the message
  // at the end of the program; empty when the target has none.
  virtual std::string FailureReason() const { return {}; }
};

}  // namespace dz
