#include "runtime/printer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/run_error.h"
#include "runtime/device_names.h"

namespace dz {

PrinterChannel::PrinterChannel(PrinterPort& port) : port_(port) {}

void PrinterChannel::SetBeforeItem(std::function<void()> check) { before_item_ = std::move(check); }

void PrinterChannel::Text(std::string_view text) { PutTextItem(*this, text); }

void PrinterChannel::TextLine(std::initializer_list<std::string_view> texts) {
  size_t length = 0;
  for (std::string_view text : texts) length += text.size();
  if (width_ <= 0 || column_ + length >= static_cast<size_t>(width_)) {
    for (std::string_view text : texts) Text(text);
    LineEnd();
    return;
  }
  BeforeTextItem();
  // The line is put together in place: on the stack when it is short (the usual width).
  char room[256];
  char* bytes = room;
  if (length + 2 > sizeof room) {
    line_.resize(length + 2);
    bytes = line_.data();
  }
  char* at = bytes;
  for (std::string_view text : texts) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  at[0] = '\r';
  at[1] = '\n';
  int status = 0;
  const size_t sent = port_.SendBytes(std::string_view(bytes, length + 2), status);
  if (status) {
    column_ += static_cast<int>(std::min(sent, length));
    Fail(status);
  }
  column_ = 0;
}

void PrinterChannel::Number(Extended value) { PutNumberItem(*this, value); }

void PrinterChannel::BeforeTextItem() {
  if (before_item_) before_item_();
}

void PrinterChannel::ZoneMove() { PutZoneMove(*this); }
void PrinterChannel::ColumnMove(Extended column) { PutColumnMove(*this, column); }
void PrinterChannel::LineEnd() {
  // CR and LF in one call, which the port takes as it takes them one after the other.
  int status = 0;
  port_.SendBytes("\r\n", status);
  if (status) Fail(status);
  column_ = 0;
}

void PrinterChannel::HandOver() {
  if (int status = port_.HandOver()) Fail(status);
}

void PrinterChannel::StartJob(PrintJob job) {
  if (int status = port_.StartJob(job)) Fail(status);
}

void PrinterChannel::EndJob() {
  if (int status = port_.EndJob()) Fail(status);
}

void PrinterChannel::SetWidth(std::string_view device, Extended width) {
  std::string name = UpperOf(device);
  if (name == "LPT1:") {
    width_ = ToWhole(width);
    return;
  }
  // "LPT1:" is the one device with a channel here; the others with a width are left as
  // they are.
  if (IsDeviceName(name) && name != kKeyboardDevice) return;
  RaiseError(kErrArgument, "width(" + name + "): not a device with a width");
}

int PrinterChannel::ColumnCount() const { return column_; }
int PrinterChannel::Width() const { return width_; }

void PrinterChannel::Emit(std::string_view bytes) {
  int status = 0;
  column_ += static_cast<int>(port_.SendBytes(bytes, status));
  if (status) Fail(status);
}

void PrinterChannel::Fail(int status) {
  const std::string reason = port_.FailureReason();
  RaiseError(status, "print(" + port_.Describe() + ")" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace dz
