// The output item rules (text item, number item, zone move, column move, line end), one
// piece of code for every channel: the screen (width 80), the printer (width 80) and files
// (no width).
#pragma once

#include <string>
#include <string_view>

#include "runtime/format.h"

namespace dz {

// The width of the print zones that a zone move reaches.
inline constexpr int kZoneWidth = 14;

// A channel the item rules write to. The rules decide where line ends go; the channel
// only writes what it is handed and keeps its column count.
class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  // Characters written since the last line end.
  virtual int ColumnCount() const = 0;
  // 80 for the screen and the printer; 0 for a channel without a width (files).
  virtual int Width() const = 0;
  // Writes bytes at the current column. A channel with a width is handed one byte at a
  // time (or, when it counts each byte, the bytes up to the width at once) and the rules
  // send the automatic line end when the count reaches the width; the screen, whose own
  // wrap moves the cursor to the next row after column 80, reports a count of 0 then. A
  // channel without a width is handed a whole item in one call.
  virtual void Emit(std::string_view bytes) = 0;
  // True when every byte emitted adds one to the count, whatever the byte (the printer);
  // false when bytes may move the count otherwise (the screen's control codes).
  virtual bool CountsEachByte() const { return false; }
  // CR LF on the printer and files (count back to 0); `NewLine` on the screen.
  virtual void LineEnd() = 0;
  // Called before every text item (a number item is one): after Ctrl+Break the screen and
  // the printer end the program here, before any of the item is written.
  virtual void BeforeTextItem() {}
};

// A text that does not fit the rest of the line (count + length > width) gets a line end
// first, even at count 0; a line end follows every byte that brings the count to the width.
void PutTextItem(OutputChannel& channel, std::string_view text);
// The `NumberForm` of the value as a text item, trailing blank included. Error 6 for a
// value that is not a number or an infinity, before anything is written.
void PutNumberItem(OutputChannel& channel, Extended value);
// Blanks to the next 14-column zone; with a width, a line end instead when that zone
// would end at or beyond the width.
void PutZoneMove(OutputChannel& channel);
// Blanks to column n (1..256, any other n is 1; modulo the width when there is one), after
// a line end when the column lies behind the count. n passes through `ToWhole`.
void PutColumnMove(OutputChannel& channel, Extended column);
void PutLineEnd(OutputChannel& channel);

// The channel of a file: no width, the bytes laid out by the item rules collected for one
// write, the column count starting from `column` (where the file stands).
class CollectingChannel : public OutputChannel {
 public:
  explicit CollectingChannel(int column = 0) : column_(column) {}
  int ColumnCount() const override { return column_; }
  int Width() const override { return 0; }
  void Emit(std::string_view bytes) override {
    bytes_ += bytes;
    column_ += static_cast<int>(bytes.size());
  }
  void LineEnd() override {
    bytes_ += "\r\n";
    column_ = 0;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  int column_ = 0;
  std::string bytes_;
};

}  // namespace dz
