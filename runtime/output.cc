#include "runtime/output.h"

#include <algorithm>
#include <string>

namespace dz {
namespace {

constexpr int kColumnLimit = 256;  // column moves beyond it go to column 1

// Enough blanks for any zone or column move.
constexpr char kBlanks[kColumnLimit + 1] =
    "                                                                "
    "                                                                "
    "                                                                "
    "                                                                ";

// Writes bytes at the current column. A channel without a width takes them in one call;
// a channel with a width takes them one at a time, and a line end follows every byte that
// brings its count to the width.
void WriteBytes(OutputChannel& channel, std::string_view bytes) {
  const int width = channel.Width();
  if (width <= 0) {
    if (!bytes.empty()) channel.Emit(bytes);
    return;
  }
  if (channel.CountsEachByte()) {
    // No byte before the one that reaches the width can bring a line end: the bytes up to
    // it go in one call.
    while (!bytes.empty()) {
      const int room = width - channel.ColumnCount();
      const size_t run = room > 0 ? std::min(bytes.size(), static_cast<size_t>(room)) : 1;
      channel.Emit(bytes.substr(0, run));
      bytes.remove_prefix(run);
      if (channel.ColumnCount() >= width) channel.LineEnd();
    }
    return;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    channel.Emit(bytes.substr(i, 1));
    if (channel.ColumnCount() >= width) channel.LineEnd();
  }
}

void WriteBlanks(OutputChannel& channel, int count) {
  if (count > 0) WriteBytes(channel, std::string_view(kBlanks, static_cast<size_t>(count)));
}

}  // namespace

void PutTextItem(OutputChannel& channel, std::string_view text) {
  channel.BeforeTextItem();
  const int width = channel.Width();
  // The fit rule: a text that does not fit the rest of the line starts a new one, even at
  // column 0, so a text longer than the width is preceded by an empty line.
  if (width > 0 && channel.ColumnCount() + static_cast<long>(text.size()) > width) {
    channel.LineEnd();
  }
  WriteBytes(channel, text);
}

void PutNumberItem(OutputChannel& channel, Extended value) {
  PutTextItem(channel, NumberForm(value));
}

void PutZoneMove(OutputChannel& channel) {
  const int width = channel.Width();
  const int column = channel.ColumnCount();
  const int zone = column + kZoneWidth - column % kZoneWidth;
  if (width > 0 && zone + kZoneWidth >= width) {
    channel.LineEnd();
  } else {
    WriteBlanks(channel, zone - column);
  }
}

void PutColumnMove(OutputChannel& channel, Extended column) {
  const int n = ToWhole(column);
  int target = (n >= 1 && n <= kColumnLimit) ? n - 1 : 0;
  const int width = channel.Width();
  if (width > 0) target %= width;
  if (target < channel.ColumnCount()) channel.LineEnd();
  WriteBlanks(channel, target - channel.ColumnCount());
}

void PutLineEnd(OutputChannel& channel) { channel.LineEnd(); }

}  // namespace dz
