// A printer port for tests: it records the bytes that went out and can be told to refuse
// bytes with a status from some point on, as a printer that runs out of paper would.
#pragma once

#include <cstddef>
#include <string>

#include "pc/printer_port.h"

namespace dz {

class FakePrinterPort : public PrinterPort {
 public:
  int Send(unsigned char byte) override {
    ++sends;
    if (status_ != 0 && accept_ == 0) return status_;
    if (accept_ > 0) --accept_;
    printed.push_back(static_cast<char>(byte));
    return 0;
  }
  void Flush() override { ++flushes; }
  std::string Describe() const override { return "fake printer"; }

  // After `accept` more bytes, every byte is refused with `status` (27, 57 or 24) until
  // Mend() is called.
  void FailAfter(size_t accept, int status) {
    accept_ = accept;
    status_ = status;
  }
  void Mend() {
    accept_ = 0;
    status_ = 0;
  }

  std::string printed;
  int sends = 0;
  int flushes = 0;

 private:
  size_t accept_ = 0;
  int status_ = 0;
};

}  // namespace dz
