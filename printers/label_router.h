// Labels on a printer of their own (--printer-labels): a printer that passes the labels of
// the indexing runs to one target and everything else to another, switching at the start
// of each print job.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/printer_port.h"

namespace dz {

// Bytes go to the printer of the job that started last: the labels' printer from a start
// of labels or of a label on, the main printer from a report's start on (and before any
// job). Flush and HandOver reach both; the main printer describes the pair.
class LabelRouter : public PrinterPort {
 public:
  LabelRouter(std::unique_ptr<PrinterPort> main, std::unique_ptr<PrinterPort> labels);

  int Send(unsigned char byte) override { return current_->Send(byte); }
  size_t SendBytes(std::string_view bytes, int& status) override {
    return current_->SendBytes(bytes, status);
  }
  int StartJob(PrintJob job) override;
  void Flush() override;
  int HandOver() override;
  int EndJob() override { return current_->EndJob(); }
  std::vector<std::string> Problems() const override;
  std::string Describe() const override { return main_->Describe(); }

 private:
  std::unique_ptr<PrinterPort> main_;
  std::unique_ptr<PrinterPort> labels_;
  PrinterPort* current_;
};

}  // namespace dz
