/*
 * Turns each byte into its text and feeds that to the wrapped printer one byte at a time. The
 * first byte's status answers for the whole character; the rest waits in pending_, which Send,
 * Flush, HandOver and EndJob try to empty before they go on.
 */
#include "printers/utf8_printer.h"

#include <cassert>
#include <string_view>

#include "pc/cp437.h"
#include "printers/pdf_render.h"

namespace dz {

std::unique_ptr<PrinterPort> WrapUtf8(std::unique_ptr<PrinterPort> inner, bool fresh) {
  return std::make_unique<Utf8Printer>(std::move(inner), fresh);
}

Utf8Printer::Utf8Printer(std::unique_ptr<PrinterPort> inner, bool fresh)
    : inner_(std::move(inner)), page_used_(!fresh) {
  assert(inner_ != nullptr);
}

Utf8Printer::~Utf8Printer() { SendPending(); }

int Utf8Printer::Send(unsigned char byte) {
  if (int status = SendPending(); status != 0) return status;
  std::string_view text;
  const char raw = static_cast<char>(byte);
  switch (ActionOf(byte)) {
    case PaperAction::kIgnore:
      return 0;
    case PaperAction::kPrint:
    case PaperAction::kLabel:
      text = Cp437Utf8(byte);
      break;
    default:
      text = std::string_view(&raw, 1);
      break;
  }
  // Byte 196 becomes E2 94 80: E2 goes out here, 94 and 80 through pending_. A refusal here leaves
  // pending_ empty and page_used_ unchanged.
  if (int status = inner_->Send(static_cast<unsigned char>(text[0])); status != 0) return status;
  pending_.assign(text.substr(1));
  page_used_ = byte != '\f';
  SendPending();  // a failure here shows with the next byte
  return 0;
}

int Utf8Printer::StartJob(PrintJob job) {
  // If the form feed is refused, page_used_ stays true, so a repeated call sends it again.
  if (job == PrintJob::kLabel || !page_used_) return 0;
  return Send('\f');
}

void Utf8Printer::Flush() {
  SendPending();
  inner_->Flush();
}

int Utf8Printer::HandOver() {
  if (int status = SendPending(); status != 0) return status;
  return inner_->HandOver();
}

int Utf8Printer::EndJob() {
  if (int status = SendPending(); status != 0) return status;
  return inner_->EndJob();
}

int Utf8Printer::SendPending() {
  size_t sent = 0;
  int status = 0;
  while (sent < pending_.size()) {
    status = inner_->Send(static_cast<unsigned char>(pending_[sent]));
    if (status != 0) break;
    ++sent;
  }
  // Bytes taken are dropped even after a failure, so the next call resumes at the refused one.
  pending_.erase(0, sent);
  return status;
}

}  // namespace dz
