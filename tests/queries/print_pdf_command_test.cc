/*
 * Checks that a saved printout turned into a PDF has the same page texts as one sent straight to
 * the PDF printer. RunCommand drives the whole command in process, and the tests judge it by its
 * exit status, its captured output and the files left in a temporary folder. PrinterBytesOf, which
 * settles the encoding or refuses the input, and MarkPrintJobs, which marks labels, are also
 * called directly with tables of bytes. Tests that read PDFs back begin with the Poppler skip.
 */
#include "queries/print_pdf_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "printers/pdf_printer.h"
#include "printers/pdf_render.h"
#include "printers/utf8_printer.h"
#include "tests/printers/printout_fixture.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

// Takes the arguments by value because argv needs writable characters that live until the call
// returns. No null pointer closes argv here, so the command has to stop at argc.
int RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return RunPrintPdfCommand(static_cast<int>(argv.size()), argv.data());
}

TEST(PrintPdfCommand, MakesTheDocumentThePrinterWouldHaveMade) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  const std::string printout =
      testing::PrinterPage(testing::TocLikeLines()) + "\r\n\r\n             DSK100- 1\r\n";
  // The unnamed stream is destroyed at the end of the statement, which closes the file before the
  // command reads it.
  std::ofstream(dir.PathOf("LPT1.PRN"), std::ios::binary) << printout;
  {
    // The inner block ends the printer's life before its PDF is compared below.
    PdfPrinter printer(dir.PathOf("printer.pdf"));
    for (char c : printout) ASSERT_EQ(printer.Send(static_cast<unsigned char>(c)), 0);
  }
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("LPT1.PRN"), dir.PathOf("command.pdf")}), 0);
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("command.pdf")), 2);
  // Compares the text page by page, not the bytes of the two files.
  EXPECT_EQ(testing::PdfTextPages(dir.PathOf("command.pdf")),
            testing::PdfTextPages(dir.PathOf("printer.pdf")));

  std::ofstream(dir.PathOf("EMPTY.PRN"));
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("EMPTY.PRN"), dir.PathOf("empty.pdf")}), 0);
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("empty.pdf")), 1)
      << "an empty printout is one blank page";
}

TEST(PrintPdfCommand, RefusesWrongArgumentsAndUnreadableFiles) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Wrong arguments give status 2 and the usage lines, a file that fails gives 1 and the failing
  // call. /dev/null reads as an empty printout, so that case gets as far as the output, whose
  // message shows that the PDF is first opened as OUT.pdf.tmp.
  const Case kCases[] = {
      {{"print-pdf", "LPT1.PRN"},
       2,
       "dizoruz print-pdf: give IN and OUT.pdf\n"
       "Usage: dizoruz print-pdf [--encoding auto|cp437|utf8] IN OUT.pdf\n"
       "Try 'dizoruz print-pdf --help'.\n"},
      {{"print-pdf", "--encoding", "latin1", "A", "B"},
       2,
       "dizoruz print-pdf: unknown encoding 'latin1'\n"
       "Usage: dizoruz print-pdf [--encoding auto|cp437|utf8] IN OUT.pdf\n"
       "Try 'dizoruz print-pdf --help'.\n"},
      {{"print-pdf", dir.PathOf("NONE.PRN"), dir.PathOf("out.pdf")},
       1,
       "dizoruz print-pdf: open(" + dir.PathOf("NONE.PRN") + "): No such file or directory\n"},
      {{"print-pdf", dir.Path(), dir.PathOf("out.pdf")},
       1,
       "dizoruz print-pdf: read(" + dir.Path() + "): Is a directory\n"},
      {{"print-pdf", "/dev/null", dir.PathOf("missing/out.pdf")},
       1,
       "dizoruz print-pdf: open(" + dir.PathOf("missing/out.pdf.tmp") +
           "): No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommand(c.args), c.status);
    // Compares the whole of stderr, so an extra line would fail as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
}

// OUT.pdf naming the printout itself (by the same path, another path or another link)
// would put the PDF in its place: the printout is kept and nothing is written.
TEST(PrintPdfCommand, NeverWritesOverThePrintoutItReads) {
  TempDir dir;
  const std::string printout = "PLAIN\r\n";
  WriteWholeFile(dir.PathOf("LPT1.PRN"), printout);
  // The folder has to exist, or the path through "sub/.." below would not resolve to the printout.
  std::filesystem::create_directory(dir.PathOf("sub"));
  // A hard link has a path of its own that resolves to no other, so only comparing the files'
  // identity can tell that it is the printout.
  std::filesystem::create_hard_link(dir.PathOf("LPT1.PRN"), dir.PathOf("LINK.PRN"));
  for (const std::string& out :
       {dir.PathOf("LPT1.PRN"), dir.PathOf("sub/../LPT1.PRN"), dir.PathOf("LINK.PRN")}) {
    SCOPED_TRACE(out);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommand({"print-pdf", dir.PathOf("LPT1.PRN"), out}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dizoruz print-pdf: " + out + " is the printout " + dir.PathOf("LPT1.PRN") +
                  " itself; name another OUT.pdf\n");
    // Both names are read because putting a new file in place of one would leave the other with
    // the old content.
    EXPECT_EQ(ReadWholeFile(dir.PathOf("LPT1.PRN")), printout);
    EXPECT_EQ(ReadWholeFile(dir.PathOf("LINK.PRN")), printout);
  }
}

// The bytes the printer received, from a raw printout or from the UTF-8 text that
// --printer-encoding utf8 makes of the same printout.
TEST(PrintPdfCommand, TellsRawFromUtf8PrintoutsAndRefusesWhatIsNeither) {
  // The same text as utf8 below, in code page 437: C9 CD BB is ╔═╗, 9A is Ü, 81 is ü and 01 is ☺.
  // The literal breaks after \x81 because the b of "ber" would count as a hex digit.
  const std::string raw =
      "\xC9\xCD\xBB M\x9ASIK \x81"
      "ber\r\n\x01\tTAB\x0C\r\n";
  const std::string utf8 = "╔═╗ MÜSIK über\r\n☺\tTAB\x0C\r\n";
  struct Case {
    std::string printout;
    PrintoutEncoding encoding;
    std::string bytes;    // empty: refused
    std::string problem;  // the start of the message
  };
  // A raw printout holds no control code but the printer's own.
  const std::string plain_raw = raw.substr(0, raw.find('\x01'));
  // Automatic choice takes valid UTF-8 as text and other bytes as raw: C9 followed by CD is
  // malformed UTF-8, so plain_raw stays as it is. NUL passes, and its string needs the explicit
  // length 5 to reach past it. ESC is refused unless cp437 is asked for. "%PDF-1.5" and its line
  // feed fill offsets 0 to 8, which puts the 0x01 at 9.
  const Case cases[] = {
      {plain_raw, PrintoutEncoding::kAuto, plain_raw, ""},
      {utf8, PrintoutEncoding::kAuto, raw, ""},
      {utf8, PrintoutEncoding::kUtf8, raw, ""},
      {"PLAIN\r\n", PrintoutEncoding::kAuto, "PLAIN\r\n", ""},
      {std::string("A\0B\r\n", 5), PrintoutEncoding::kAuto, std::string("A\0B\r\n", 5), ""},
      // Raw bytes asked for: the UTF-8 text's bytes are drawn as they are.
      {utf8, PrintoutEncoding::kCp437, utf8, ""},
      {"\x1B@\x1B"
       "E",
       PrintoutEncoding::kCp437,
       "\x1B@\x1B"
       "E",
       ""},
      {"A\x1B@", PrintoutEncoding::kAuto, "", "byte 0x1B at offset 1 is a control code"},
      {"%PDF-1.5\n\x01\x02", PrintoutEncoding::kAuto, "", "byte 0x01 at offset 9"},
      {"日本\r\n", PrintoutEncoding::kAuto, "", "U+65E5 at offset 0 is a character"},
      {plain_raw, PrintoutEncoding::kUtf8, "", "no UTF-8: a malformed sequence at offset 0"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    std::string problem;
    const bool done = PrinterBytesOf(c.printout, c.encoding, bytes, problem);
    // Empty expected bytes stand for a refusal, so an empty printout cannot be a case of this
    // table.
    EXPECT_EQ(done, !c.bytes.empty()) << c.printout << ": " << problem;
    if (done) {
      EXPECT_EQ(bytes, c.bytes) << c.printout;
    } else {
      // rfind from position 0 tests for a prefix: the table gives only the beginning of each
      // message.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
  }
}

// Labels where a job may start get the label mark, and what follows them a form feed.
TEST(PrintPdfCommand, FindsTheLabelsOfALinePrintersPrintout) {
  const std::string mark(1, static_cast<char>(kLabelMark));
  // Six lines: two blank, the id after 13 spaces, three blank. The "five lines only" case drops
  // the first CR LF with substr(2), and that is enough for it to go unmarked.
  const auto label = [](const std::string& disk_id) {
    return "\r\n\r\n" + std::string(13, ' ') + disk_id + "\r\n\r\n\r\n\r\n";
  };
  const std::string page = testing::PrinterPage({"COVER"});
  struct Case {
    const char* name;
    std::string bytes;
    std::string marked;
  };
  // A job may start at the beginning, after another label, after a whole page or right after a
  // form feed. One line of text before the label, as in "X", rules it out, also when that line
  // itself follows a form feed.
  const Case cases[] = {
      {"a report alone", page + page, page + page},
      {"labels, then the report", label("DSK100- 1") + label("DSK100- 12") + page,
       mark + label("DSK100- 1") + mark + label("DSK100- 12") + "\f" + page},
      {"labels after a whole page", page + label("DSK100- 3"), page + mark + label("DSK100- 3")},
      {"labels after a form feed", "X\r\n\f" + label("DSK100- 3"),
       "X\r\n\f" + mark + label("DSK100- 3")},
      {"not where a job starts", "X\r\n" + label("DSK100- 3"), "X\r\n" + label("DSK100- 3")},
      {"a form feed, then a line", "X\fY\r\n" + label("DSK100- 3"),
       "X\fY\r\n" + label("DSK100- 3")},
      {"no DiskId", label("DSK100-X"), label("DSK100-X")},
      {"five lines only", label("DSK100- 1").substr(2), label("DSK100- 1").substr(2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkPrintJobs(c.bytes), c.marked) << c.name;
  }
}

TEST(PrintPdfCommand, DrawsAUtf8PrintoutAsTheRawOneAndExplainsItself) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  std::vector<std::string> lines = testing::TocLikeLines();
  // Box drawing and Ü take more than one byte in UTF-8, so the two printouts are sure to differ.
  lines.push_back("\xC9\xCD\xCD\xBB M\x9ASIK");
  const std::string raw = testing::PrinterPage(lines);
  std::ofstream(dir.PathOf("RAW.PRN"), std::ios::binary) << raw;
  {
    // The unique_ptr passed to WrapUtf8 owns the recorder; this plain pointer is good only while
    // printer lives, so its bytes are saved inside the block.
    auto* recorder = new testing::RecordingPort;
    std::unique_ptr<PrinterPort> printer = WrapUtf8(std::unique_ptr<PrinterPort>(recorder));
    for (const char c : raw) ASSERT_EQ(printer->Send(static_cast<unsigned char>(c)), 0);
    printer->Flush();
    // Were the bytes equal, the comparison of the two PDFs below would prove nothing.
    ASSERT_NE(recorder->bytes, raw);
    std::ofstream(dir.PathOf("UTF8.PRN"), std::ios::binary) << recorder->bytes;
  }
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("RAW.PRN"), dir.PathOf("raw.pdf")}), 0);
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("UTF8.PRN"), dir.PathOf("utf8.pdf")}), 0);
  EXPECT_EQ(testing::PdfTextPages(dir.PathOf("utf8.pdf")),
            testing::PdfTextPages(dir.PathOf("raw.pdf")));

  // 7F and the letters ELF fill offsets 0 to 3, so the first byte refused is the 02 at offset 4.
  // The literal is split because E is a hex digit.
  std::ofstream(dir.PathOf("BINARY"), std::ios::binary) << "\x7F"
                                                           "ELF\x02\x01\x01";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunCommand({"print-pdf", dir.PathOf("BINARY"), dir.PathOf("binary.pdf")}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dizoruz print-pdf: " + dir.PathOf("BINARY") +
                " is no printout: byte 0x02 at offset 4 is a control code that no printout "
                "holds (--encoding cp437 draws it)\n");
  // A refusal leaves no output behind; the same file names then succeed once cp437 is asked for,
  // here in the --encoding=VALUE form.
  EXPECT_FALSE(std::filesystem::exists(dir.PathOf("binary.pdf")));
  EXPECT_EQ(
      RunCommand({"print-pdf", "--encoding=cp437", dir.PathOf("BINARY"), dir.PathOf("binary.pdf")}),
      0);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunCommand({"print-pdf", "--help"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Usage: dizoruz print-pdf ", 0), 0u);
}

}  // namespace
}  // namespace dz
