// The output item rules (text item, number item, zone move, column move, line end), one
// piece of code for every channel: the screen (width 80), the printer (width 80) and files
// (no width).
#pragma once

#include <string_view>

#include "platform/format.h"

namespace dz {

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
  // time and the rules send the automatic line end when the count reaches the width; the
  // screen, whose own wrap moves the cursor to the next row after column 80, reports a
  // count of 0 then. A channel without a width is handed a whole item in one call.
  virtual void Emit(std::string_view bytes) = 0;
  // CR LF on the printer and files (count back to 0); `NewLine` on the screen.
  virtual void LineEnd() = 0;
};

void PutTextItem(OutputChannel& channel, std::string_view text);
void PutNumberItem(OutputChannel& channel, Extended value);
void PutZoneMove(OutputChannel& channel);
void PutColumnMove(OutputChannel& channel, Extended column);
void PutLineEnd(OutputChannel& channel);

}  // namespace dz
