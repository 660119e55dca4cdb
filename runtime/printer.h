// The printer channel of LPT1:: column count and width for the whole run, the item rules
// of the output module, and one status check per character.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pc/printer_port.h"
#include "runtime/format.h"
#include "runtime/output.h"

namespace dz {

class PrinterChannel : private OutputChannel {
 public:
  explicit PrinterChannel(PrinterPort& port);

  // Called before every text or number item (the console's Ctrl+Break check).
  void SetBeforeItem(std::function<void()> check);

  void Text(std::string_view text);
  // The texts as text items one after another, then a line end, as Text() and LineEnd()
  // would print them. Where they end short of the width (no fit rule or line end of the
  // width can apply) they go to the port in one call, after one break check: the break
  // flag only changes at poll points and key waits, never between the items of a step, so
  // that check stands for each item's. The port refuses the same byte as byte by byte, and
  // the column count of a failure is the same (printer_test compares the two).
  void TextLine(std::initializer_list<std::string_view> texts);
  void Number(Extended value);
  void ZoneMove();
  void ColumnMove(Extended column);
  void LineEnd() override;  // CR LF; the count back to 0
  // Makes the port hand over the bytes it holds back; a failure raises its error.
  void HandOver();
  // Tells the port that a print job starts; a failure raises its error. The column count
  // stays: a line printer's bytes are those of a run without jobs.
  void StartJob(PrintJob job);
  // Tells the port that the print job is complete (the port waits for a command it runs);
  // a failure raises its error.
  void EndJob();
  // "LPT1:" sets this channel's width; "KYBD:" or a name that is no device: error 5. The
  // other devices have no channel here and are left as they are.
  void SetWidth(std::string_view device, Extended width);

  int ColumnCount() const override;
  int Width() const override;

 private:
  // Each byte has the port's status check, and a byte the port refuses raises its error
  // with the column count as it was.
  void Emit(std::string_view bytes) override;
  bool CountsEachByte() const override { return true; }
  void BeforeTextItem() override;
  [[noreturn]] void Fail(int status);

  PrinterPort& port_;
  std::function<void()> before_item_;
  int column_ = 0;
  int width_ = 80;
  std::string line_;  // TextLine's bytes
};

}  // namespace dz
