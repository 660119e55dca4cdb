/*
 * Drives a PrinterChannel over a fake port that keeps the printed bytes and can be told to refuse
 * one after a given number. The channel's column count has to agree with what the port really
 * took, also after a failure, because the next item is laid out from it. Tests that need several
 * printers or a fault per case build their own port and channel; the others share the fixture's
 * pair.
 */
#include "runtime/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "tests/support/error_of.h"
#include "tests/support/fake_printer_port.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  // The port is declared before the channel because members are built in this order and the
  // channel is constructed from the port.
  FakePrinterPort port_;
  PrinterChannel printer_{port_};
};

TEST_F(PrinterTest, TheChannelBreaksLinesAtItsWidth) {
  printer_.Text(std::string(80, 'a'));
  EXPECT_EQ(port_.printed, std::string(80, 'a') + "\r\n");  // one line end, the channel's own
  EXPECT_EQ(printer_.ColumnCount(), 0);
  printer_.Text(std::string(81, 'b'));
  // The 81 letters don't fit even in an empty line, so a line end comes first and leaves a blank
  // line after the one already ended.
  EXPECT_EQ(port_.printed,
            std::string(80, 'a') + "\r\n" + "\r\n" + std::string(80, 'b') + "\r\n" + "b");
  EXPECT_EQ(printer_.ColumnCount(), 1);
  EXPECT_EQ(port_.sends, static_cast<int>(port_.printed.size()));  // one call per byte
}

TEST_F(PrinterTest, TheCountLastsOverItemsAndOnlyALineEndResetsIt) {
  printer_.Text("ABC");
  printer_.Number(12);
  printer_.ZoneMove();
  // "ABC" takes 3 columns and " 12 " takes 4, so the zone move adds 7 blanks to reach 14. Column
  // 20 is a count of 19, hence the 5 blanks after it.
  EXPECT_EQ(printer_.ColumnCount(), 14);
  printer_.ColumnMove(20);
  printer_.Text("x");
  EXPECT_EQ(port_.printed, "ABC 12 " + std::string(7, ' ') + std::string(5, ' ') + "x");
  printer_.LineEnd();
  EXPECT_EQ(printer_.ColumnCount(), 0);
}

TEST_F(PrinterTest, ARefusedCharacterRaisesItsStatusAndIsNotCounted) {
  struct Case {
    int status;
    size_t accepted;
    const char* what;
  };
  // The text and line end make 9 bytes: the letters are 0 to 6, the CR is 7 and the LF is 8.
  const Case cases[] = {{27, 5, "out of paper in a text"},
                        {57, 0, "I/O error at the first byte"},
                        {24, 7, "time-out at the CR of the line end"},
                        {27, 8, "out of paper at the LF of the line end"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePrinterPort port;
    PrinterChannel printer(port);
    port.FailAfter(c.accepted, c.status);
    int error = ErrorOf([&] {
      printer.Text("ABCDEFG");
      printer.LineEnd();
    });
    EXPECT_EQ(error, c.status);
    EXPECT_EQ(port.printed, std::string("ABCDEFG\r\n").substr(0, c.accepted));
    // A CR that was taken doesn't reset the count. With 8 bytes accepted the LF is refused and the
    // count stays 7; the "Z" then makes it 8.
    EXPECT_EQ(printer.ColumnCount(), static_cast<int>(std::min<size_t>(c.accepted, 7)));
    port.Mend();
    printer.Text("Z");  // the retry goes on from where the paper stands
    EXPECT_EQ(printer.ColumnCount(), static_cast<int>(std::min<size_t>(c.accepted, 7)) + 1);
  }
}

// TextLine's one call to the port against the items one by one: the same bytes, the same
// refused byte and status, the same column count after a failure, from a fresh line, from
// within one, and from a column where the width's rules apply (where it takes the items
// one by one itself).
TEST_F(PrinterTest, ALineOfTextsPrintsAsItsItemsOneByOne) {
  struct Printed {
    std::string bytes;
    int error = 0;
    int column = 0;
  };
  const auto print = [](bool as_line, int start, size_t fail_after) {
    FakePrinterPort port;
    PrinterChannel printer(port);
    printer.Text(std::string(static_cast<size_t>(start), '.'));
    // The dots are printed before the fault is set, and their number is added so that fail_after
    // counts from the first byte of the line under test.
    port.FailAfter(static_cast<size_t>(start) + fail_after, 27);
    Printed out;
    out.error = ErrorOf([&] {
      if (as_line) {
        printer.TextLine({"NAME    .TXT", "---", "      1234", "----", "", " DSK100- 1"});
      } else {
        for (std::string_view text :
             {"NAME    .TXT", "---", "      1234", "----", "", " DSK100- 1"})
          printer.Text(text);
        printer.LineEnd();
      }
    });
    out.bytes = port.printed;
    out.column = printer.ColumnCount();
    return out;
  };
  for (int start : {0, 20, 45, 60}) {
    // The texts have 39 bytes and the line end 2. From 45 and 60 one text no longer fits in 80
    // columns and adds a line end, 43 bytes in all, so the last rounds also compare lines that
    // print without a failure.
    for (size_t fail_after = 0; fail_after <= 45; ++fail_after) {
      SCOPED_TRACE("from column " + std::to_string(start) + ", failing after " +
                   std::to_string(fail_after));
      const Printed line = print(true, start, fail_after);
      const Printed items = print(false, start, fail_after);
      EXPECT_EQ(line.bytes, items.bytes);
      EXPECT_EQ(line.error, items.error);
      EXPECT_EQ(line.column, items.column);
    }
  }
}

TEST_F(PrinterTest, TheBreakCheckComesBeforeEveryTextAndNumberItem) {
  int checks = 0;
  // The hook raises on its third call. The text and the number make two; the moves and the line
  // end between them make none, so the next text is stopped before its first byte.
  printer_.SetBeforeItem([&] {
    ++checks;
    if (checks == 3) RaiseError(99, "break");
  });
  printer_.Text("a");
  printer_.ZoneMove();
  printer_.ColumnMove(20);
  printer_.LineEnd();
  printer_.Number(1);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(ErrorOf([&] { printer_.Text("never"); }), 99);
  EXPECT_EQ(port_.printed.find("never"), std::string::npos);
}

TEST_F(PrinterTest, SetWidth) {
  printer_.SetWidth("lpt1:", 10);
  printer_.Text(std::string(12, 'w'));
  EXPECT_EQ(port_.printed, "\r\n" + std::string(10, 'w') + "\r\nww");
  EXPECT_EQ(ErrorOf([&] { printer_.SetWidth("KYBD:", 80); }), 5);
  EXPECT_EQ(ErrorOf([&] { printer_.SetWidth("PRN", 80); }), 5);
  // The screen's name is accepted without an error but leaves the printer's width at 10, while the
  // unknown names raise 5.
  EXPECT_EQ(ErrorOf([&] { printer_.SetWidth("SCRN:", 40); }), 0);
  EXPECT_EQ(printer_.Width(), 10);
}

}  // namespace
}  // namespace dz
