// The printer port LPT1: one byte at a time, each answered with the printer's status.
#pragma once

#include <string>

namespace dz {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends one byte. Returns 0 when it went out, otherwise the error number of the status:
  // 27 out of paper, 57 input/output error, 24 time-out. A failed byte was not printed.
  virtual int Send(unsigned char byte) = 0;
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
  // Where the printer points, for the title screen ("LPT1.PRN", "|lp").
  virtual std::string Describe() const = 0;
};

}  // namespace dz
