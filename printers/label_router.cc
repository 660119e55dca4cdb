/*
 * Both ports are owned here, while current_ only borrows one of them, chosen by StartJob and used
 * by HandOver to decide which port goes first.
 */
#include "printers/label_router.h"

#include <cassert>
#include <utility>

namespace dz {

// current_ reads main_, so main_ must stay declared before it in the class.
LabelRouter::LabelRouter(std::unique_ptr<PrinterPort> main, std::unique_ptr<PrinterPort> labels)
    : main_(std::move(main)), labels_(std::move(labels)), current_(main_.get()) {
  assert(main_ != nullptr && labels_ != nullptr);
}

int LabelRouter::StartJob(PrintJob job) {
  current_ = job == PrintJob::kReport ? main_.get() : labels_.get();
  return current_->StartJob(job);
}

void LabelRouter::Flush() {
  main_->Flush();
  labels_->Flush();
}

int LabelRouter::HandOver() {
  const int status = current_->HandOver();
  PrinterPort* other = current_ == main_.get() ? labels_.get() : main_.get();
  // The other printer is handed over only after the current one returned 0.
  return status != 0 ? status : other->HandOver();
}

std::vector<std::string> LabelRouter::Problems() const {
  std::vector<std::string> problems = main_->Problems();
  for (std::string& problem : labels_->Problems()) problems.push_back(std::move(problem));
  return problems;
}

}  // namespace dz
