/*
 * Runs the item functions of the output module against a channel that records the bytes and keeps
 * the column count. The tables give a width, a starting column, the items to put, and the stream
 * and column expected afterwards; Check builds a new channel for each row, so no row depends on
 * the one before. A width of 0 is the file case, where no line is broken. The remaining tests look
 * at what the final stream alone can't show: the size of the writes, a channel that wraps by
 * itself, and a number that raises an error.
 */
#include "runtime/output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/run_error.h"

namespace dz {
namespace {

// Records what the item rules hand it: the bytes, with "\r\n" for every line end, and the
// size of every Emit call. With `self_wrap` it behaves as the screen, which moves to the
// next row by itself after the last column and then reports a count of 0.
class RecordingChannel : public OutputChannel {
 public:
  // The column can start anywhere without a byte in the stream, so a case within a line compares
  // only what its own items add.
  RecordingChannel(int width, int column, bool self_wrap = false)
      : width_(width), column_(column), self_wrap_(self_wrap) {}

  int ColumnCount() const override { return column_; }
  int Width() const override { return width_; }
  void Emit(std::string_view bytes) override {
    // The size is checked only with a width, because a channel of width 0 may get a whole item in
    // one call.
    if (width_ > 0) {
      EXPECT_EQ(bytes.size(), 1u) << "a width channel takes one byte at a time";
    }
    stream_.append(bytes);
    emits_.push_back(bytes.size());
    column_ += static_cast<int>(bytes.size());
    // The mark differs from "\r\n", so the stream shows whether the channel or the item rules
    // ended the line.
    if (self_wrap_ && column_ >= width_) {
      stream_ += "<wrap>";
      column_ = 0;
    }
  }
  // A line end goes into the stream but not into emits_, which holds the sizes of Emit calls
  // alone.
  void LineEnd() override {
    stream_ += "\r\n";
    column_ = 0;
  }

  const std::string& stream() const { return stream_; }
  const std::vector<size_t>& emits() const { return emits_; }

 private:
  int width_;
  int column_;
  bool self_wrap_;
  std::string stream_;
  std::vector<size_t> emits_;
};

std::string Xs(int n) { return std::string(static_cast<size_t>(n), 'x'); }
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

struct Case {
  const char* what;
  int width;
  int column;
  std::function<void(OutputChannel&)> items;
  std::string stream;
  int column_after;
};

// The channel here doesn't wrap by itself, so a full line ends only if the item rules call
// LineEnd.
void Check(const Case& c) {
  RecordingChannel channel(c.width, c.column);
  c.items(channel);
  EXPECT_EQ(channel.stream(), c.stream) << c.what;
  EXPECT_EQ(channel.ColumnCount(), c.column_after) << c.what;
}

TEST(OutputItems, PrinterWidthEighty) {
  // A text that doesn't fit in the rest of the line gets a line end first, even at column 0, and
  // filling the last column gives one as well: 81 characters at 0 give an empty line, 80
  // characters, a line end and one more. Zones are 14 wide, so 15 moves to 28, while from 56 on
  // the move is a line end. Columns count from 1 and the channel from 0, so column 36 leaves a
  // count of 35. Columns past the width wrap: 256 - 3 * 80 = 16, which is 15 blanks.
  const Case cases[] = {
      {"80 characters at 0", 80, 0, [](OutputChannel& ch) { PutTextItem(ch, Xs(80)); },
       Xs(80) + "\r\n", 0},
      {"81 characters at 0", 80, 0, [](OutputChannel& ch) { PutTextItem(ch, Xs(81)); },
       "\r\n" + Xs(80) + "\r\n" + "x", 1},
      {"fills the rest of the line", 80, 70, [](OutputChannel& ch) { PutTextItem(ch, Xs(10)); },
       Xs(10) + "\r\n", 0},
      {"one too many for the line", 80, 70, [](OutputChannel& ch) { PutTextItem(ch, Xs(11)); },
       "\r\n" + Xs(11), 11},
      {"empty text", 80, 80 - 1, [](OutputChannel& ch) { PutTextItem(ch, ""); }, "", 79},
      {"number at 75, 7 long", 80, 75, [](OutputChannel& ch) { PutNumberItem(ch, 12345); },
       "\r\n 12345 ", 7},
      {"number at 73, 7 long", 80, 73, [](OutputChannel& ch) { PutNumberItem(ch, -12345); },
       "-12345 \r\n", 0},
      {"zone from 15", 80, 15, [](OutputChannel& ch) { PutZoneMove(ch); }, Blanks(13), 28},
      {"zone from 0", 80, 0, [](OutputChannel& ch) { PutZoneMove(ch); }, Blanks(14), 14},
      {"zone from 55", 80, 55, [](OutputChannel& ch) { PutZoneMove(ch); }, Blanks(1), 56},
      {"zone from 56", 80, 56, [](OutputChannel& ch) { PutZoneMove(ch); }, "\r\n", 0},
      {"zone from 60", 80, 60, [](OutputChannel& ch) { PutZoneMove(ch); }, "\r\n", 0},
      {"zone from 69", 80, 69, [](OutputChannel& ch) { PutZoneMove(ch); }, "\r\n", 0},
      {"column 36 at 40", 80, 40, [](OutputChannel& ch) { PutColumnMove(ch, 36); },
       "\r\n" + Blanks(35), 35},
      {"column 36 at 35", 80, 35, [](OutputChannel& ch) { PutColumnMove(ch, 36); }, "", 35},
      {"column 36 at 30", 80, 30, [](OutputChannel& ch) { PutColumnMove(ch, 36); }, Blanks(5), 35},
      {"column 0 at 5", 80, 5, [](OutputChannel& ch) { PutColumnMove(ch, 0); }, "\r\n", 0},
      {"column 257 at 5", 80, 5, [](OutputChannel& ch) { PutColumnMove(ch, 257); }, "\r\n", 0},
      {"column 257 at 0", 80, 0, [](OutputChannel& ch) { PutColumnMove(ch, 257); }, "", 0},
      {"column 85 wraps to 5", 80, 0, [](OutputChannel& ch) { PutColumnMove(ch, 85); }, Blanks(4),
       4},
      {"column 256 is 16", 80, 0, [](OutputChannel& ch) { PutColumnMove(ch, 256); }, Blanks(15),
       15},
      {"column 10.5 rounds to 10", 80, 0, [](OutputChannel& ch) { PutColumnMove(ch, 10.5L); },
       Blanks(9), 9},
      {"line end", 80, 33, [](OutputChannel& ch) { PutLineEnd(ch); }, "\r\n", 0},
      {"grand total line", 80, 0,
       [](OutputChannel& ch) {
         // The text takes 15 columns, so the zone move adds 13 blanks to reach 28. Two blanks
         // stand before "Bytes": one ends the number item, the other begins the text.
         PutTextItem(ch, "    Grand Total");
         PutZoneMove(ch);
         PutNumberItem(ch, 360000);
         PutTextItem(ch, " Bytes");
         PutLineEnd(ch);
       },
       "    Grand Total" + Blanks(13) + " 360000  Bytes\r\n", 0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(OutputItems, FileWithoutWidth) {
  // Without a width nothing wraps: the zones go on past 80, as from 100 to 112 (8 * 14), and
  // column 85 means 84 blanks.
  const Case cases[] = {
      {"zone from 14", 0, 14, [](OutputChannel& ch) { PutZoneMove(ch); }, Blanks(14), 28},
      {"zone from 13", 0, 13, [](OutputChannel& ch) { PutZoneMove(ch); }, Blanks(1), 14},
      {"zone far out", 0, 100, [](OutputChannel& ch) { PutZoneMove(ch); }, Blanks(12), 112},
      {"long text, no line end", 0, 70, [](OutputChannel& ch) { PutTextItem(ch, Xs(100)); },
       Xs(100), 170},
      {"column 5 at 2", 0, 2, [](OutputChannel& ch) { PutColumnMove(ch, 5); }, Blanks(2), 4},
      {"column 85 is not wrapped", 0, 0, [](OutputChannel& ch) { PutColumnMove(ch, 85); },
       Blanks(84), 84},
      {"index line", 0, 0,
       [](OutputChannel& ch) {
         // The float nearest to 2.3 shows its own digits. With a blank on both sides the item
         // takes 19 columns, which leaves 9 to the zone at 28.
         PutNumberItem(ch, 2.3f);
         PutZoneMove(ch);
         PutTextItem(ch, "NAME");
         PutLineEnd(ch);
       },
       " 2.299999952316284 " + Blanks(9) + "NAME\r\n", 0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(OutputItems, FileGetsEveryItemInOneWrite) {
  RecordingChannel file(0, 0);
  PutTextItem(file, "ABCDEFGHIJ");
  PutZoneMove(file);
  PutNumberItem(file, 1234);
  PutColumnMove(file, 40);
  PutTextItem(file, "");
  // The text takes 10 bytes, the zone move 4 to reach 14, " 1234 " 6 to reach 20, and the move to
  // column 40 takes 19. The empty text makes no call, or a 0 would follow.
  EXPECT_EQ(file.emits(), (std::vector<size_t>{10, 4, 6, 19}));
}

TEST(OutputItems, ScreenThatWrapsByItselfGetsNoSecondLineEnd) {
  RecordingChannel screen(80, 0, /*self_wrap=*/true);
  PutTextItem(screen, Xs(80));
  // The count is 0 again after the wrap, so the rules must go by what the channel reports; a count
  // of their own would add "\r\n" here.
  PutTextItem(screen, "ab");
  EXPECT_EQ(screen.stream(), Xs(80) + "<wrap>ab");
  EXPECT_EQ(screen.ColumnCount(), 2);
}

TEST(OutputItems, NumberItemOfNonFiniteValueWritesNothing) {
  RecordingChannel printer(80, 3);
  try {
    PutNumberItem(printer, 1.0L / 0.0L);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, kErrOverflow);
  }
  EXPECT_EQ(printer.stream(), "");
}

}  // namespace
}  // namespace dz
