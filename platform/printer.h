// The printer channel of LPT1:: column count and width for the whole run, the item rules
// of the output module, and one status check per character.
#pragma once

#include <functional>
#include <string_view>

#include "host/printer_port.h"
#include "platform/format.h"
#include "platform/output.h"

namespace dz {

class PrinterChannel {
 public:
  explicit PrinterChannel(PrinterPort& port);

  // Called before every text or number item (the console's Ctrl+Break check).
  void SetBeforeItem(std::function<void()> check);

  void Text(std::string_view text);
  void Number(Extended value);
  void ZoneMove();
  void ColumnMove(Extended column);
  void LineEnd();
  // "LPT1:" sets this channel's width; "KYBD:" or a name that is no device: error 5.
  void SetWidth(std::string_view device, Extended width);

  int ColumnCount() const;
  PrinterPort& Port();

 private:
  // (members are the implementation's choice)
};

}  // namespace dz
