/*
 * Drives a printer wrapped by WrapUtf8 and compares what reaches the recording port behind it with
 * the UTF-8 glyphs of the code page 437 bytes sent. Refusals are set by the number of the target's
 * call, so a three-byte character can be cut at a chosen byte. The tests then check the statuses
 * returned and that the character still arrives once and whole.
 */
#include "printers/utf8_printer.h"

#include <gtest/gtest.h>

#include "tests/printers/printout_fixture.h"

namespace dz {
namespace {

using testing::RecordingPort;

struct Wrapped {
  // Handed to the wrapper by the next initializer, so it must stay declared first; the plain
  // pointer keeps the recorded bytes readable.
  RecordingPort* target = new RecordingPort;
  std::unique_ptr<PrinterPort> printer = WrapUtf8(std::unique_ptr<PrinterPort>(target));
};

TEST(Utf8Printer, SendsTheGlyphOfEveryByte) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case kCases[] = {
      {"Page  3 \r\n", "Page  3 \r\n"}, {"\f", "\f"},
      {std::string("A\0B", 3), "AB"},   {"\xC4\xC4\xCD\xBA\xDB\xB0", "──═║█░"},
      {"\x01\x09\x1B\x7F", "☺○←⌂"},     {"\x81\xE1\xFD\xFF", "üß²\u00A0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Wrapped w;
    for (char b : c.bytes) EXPECT_EQ(w.printer->Send(static_cast<unsigned char>(b)), 0);
    EXPECT_EQ(w.target->bytes, c.text);
  }
}

TEST(Utf8Printer, AFailureNeverDoublesOrBreaksACharacter) {
  // The caller retries every refused byte, as the error trap performs the failed step again.
  struct Case {
    const char* name;
    std::set<int> failing;  // calls of the target's Send() that fail
    std::vector<int> statuses;
  };
  // C4 becomes E2 94 80. With {1, 2}, E2 is taken and 94 refused, yet C4 returns 0; 41 first
  // retries 94, gets 27, and when repeated sends 94 80 41.
  const Case kCases[] = {
      {"the first byte of a character fails", {0}, {27, 0, 0}},
      {"its second byte fails: the rest goes out with the next byte", {1}, {0, 0}},
      {"and fails again: the next byte is refused", {1, 2}, {0, 27, 0}},
      {"the last byte fails", {2}, {0, 0}},
      {"a plain byte fails", {3}, {0, 27, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Wrapped w;
    w.target->failing = c.failing;
    std::vector<int> statuses;
    for (unsigned char byte : {0xC4, 0x41}) {
      int status;
      // The limit of 10 statuses ends the loop if the printer never accepts the byte.
      do {
        status = w.printer->Send(byte);
        statuses.push_back(status);
      } while (status != 0 && statuses.size() < 10);
    }
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(w.target->bytes, "─A");
  }
}

TEST(Utf8Printer, FlushSendsTheRestOfACharacterThenFlushesTheTarget) {
  Wrapped w;
  w.target->failing = {1};
  EXPECT_EQ(w.printer->Send(0xCD), 0);
  EXPECT_EQ(w.target->bytes, "\xE2");
  w.printer->Flush();
  EXPECT_EQ(w.target->bytes, "═");
  EXPECT_EQ(w.target->flushes, 1);
  EXPECT_EQ(w.printer->Describe(), "recorder");
}

}  // namespace
}  // namespace dz
