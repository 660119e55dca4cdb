/*
 * Runs print-pdf in-process and checks the documents, messages and exit statuses it gives, along
 * with the decoder and label marker beneath it. Printouts are built from sample pages, labels and
 * golden files, raw and in UTF-8, and written into a temporary folder of each test that needs
 * files. Bytes go from the decoder, which settles the encoding or refuses the printout, through
 * the marker of print jobs, and on to the PDF. The tests compare results got by two routes
 * (printer and command, whole and in pieces, raw and UTF-8), so a change to one route shows as a
 * difference.
 */
#include "queries/print_pdf_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "printers/pdf_printer.h"
#include "printers/pdf_render.h"
#include "printers/utf8_printer.h"
#include "tests/printers/printout_fixture.h"
#include "tests/queries/printout_pieces.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

// The arguments are taken by value because argv points into the strings' own writable buffers;
// they live until the command returns. No null pointer ends argv, so the count alone bounds it.
int RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return RunPrintPdfCommand(static_cast<int>(argv.size()), argv.data());
}

// Six lines in all: two empty ones, the DiskId after 13 blanks, and three empty ones. With
// "DSK100- 1" that is 4 + 13 + 9 + 8 = 34 bytes. The marker's cases cut or extend this exact
// shape, so changing it changes what they test.
std::string Label(const std::string& disk_id) {
  return "\r\n\r\n" + std::string(13, ' ') + disk_id + "\r\n\r\n\r\n\r\n";
}

// The UTF-8 printout --printer-encoding utf8 makes of the raw one.
std::string Utf8PrintoutOf(const std::string& raw) {
  // The wrapper owns the recorder; this plain pointer only looks into it and is valid while
  // `printer` lives. The return copies the bytes out before `printer` is destroyed.
  auto* recorder = new testing::RecordingPort;
  std::unique_ptr<PrinterPort> printer = WrapUtf8(std::unique_ptr<PrinterPort>(recorder));
  // The cast keeps bytes from 0x80 up positive where char is signed; 0x9A would otherwise reach
  // Send as a negative number.
  for (const char c : raw) EXPECT_EQ(printer->Send(static_cast<unsigned char>(c)), 0);
  printer->Flush();
  return recorder->bytes;
}

// Printouts of every kind: the golden printouts of the report, raw and in UTF-8, each also
// after labels and with labels among its pages.
std::vector<std::string> ManyPrintouts() {
  // Each golden file yields six printouts: three layouts, each raw and in UTF-8. The folder is
  // listed in no fixed order, which does no harm, since each printout is compared only with
  // itself.
  std::vector<std::string> printouts;
  const std::string folder = std::string(DIZORUZ_SOURCE_DIR) + "/tests/report/golden";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string raw =
        testing::StoredGoldenFile("report/golden/" + entry.path().filename().string());
    EXPECT_FALSE(raw.empty()) << entry.path();
    // The last layout puts labels after the report, after a form feed and after a line of text, so
    // the marker meets places where a job may start and one where it may not.
    for (const std::string& printout :
         {raw, Label("DSK100- 1") + Label("DSK100- 23") + raw,
          raw + Label("DSK100- 7") + "\f" + Label("DSK100- 8") + "X\r\n" + Label("DSK100- 9")}) {
      printouts.push_back(printout);
      printouts.push_back(Utf8PrintoutOf(printout));
    }
  }
  return printouts;
}

TEST(PrintPdfCommand, MakesTheDocumentThePrinterWouldHaveMade) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  // The sample page is full, so the lines after it begin a second page without a form feed; hence
  // the page count of 2 below.
  const std::string printout =
      testing::PrinterPage(testing::TocLikeLines()) + "\r\n\r\n             DSK100- 1\r\n";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // command opens it.
  std::ofstream(dir.PathOf("LPT1.PRN"), std::ios::binary) << printout;
  {
    // The inner block ends the printer's life before its document is read for the comparison.
    PdfPrinter printer(dir.PathOf("printer.pdf"));
    for (char c : printout) ASSERT_EQ(printer.Send(static_cast<unsigned char>(c)), 0);
  }
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("LPT1.PRN"), dir.PathOf("command.pdf")}), 0);
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("command.pdf")), 2);
  EXPECT_EQ(testing::PdfTextPages(dir.PathOf("command.pdf")),
            testing::PdfTextPages(dir.PathOf("printer.pdf")));

  // Opening the stream is enough to create a file of zero bytes.
  std::ofstream(dir.PathOf("EMPTY.PRN"));
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("EMPTY.PRN"), dir.PathOf("empty.pdf")}), 0);
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("empty.pdf")), 1)
      << "an empty printout is one blank page";
}

// Status 2 goes with a wrong command line, and status 1 with a file that cannot be opened or read.
TEST(PrintPdfCommand, RefusesWrongArgumentsAndUnreadableFiles) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // The unknown encoding is refused before A and B are looked for, though neither exists. A
  // directory can be opened for reading, so its error comes from read, not open. /dev/null reads
  // as an empty printout, which leaves the output as the only thing that can fail; the message
  // names OUT.pdf.tmp because that is the file first opened for writing.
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
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
}

// OUT.pdf naming the printout itself (by the same path, another path or another link)
// would put the PDF in its place: the printout is kept and nothing is written.
TEST(PrintPdfCommand, NeverWritesOverThePrintoutItReads) {
  TempDir dir;
  const std::string printout = "PLAIN\r\n";
  WriteWholeFile(dir.PathOf("LPT1.PRN"), printout);
  std::filesystem::create_directory(dir.PathOf("sub"));
  // A hard link is a second name for the same file, which no comparison of path texts would find
  // out. The folder `sub` must exist too, or "sub/../LPT1.PRN" would lead nowhere.
  std::filesystem::create_hard_link(dir.PathOf("LPT1.PRN"), dir.PathOf("LINK.PRN"));
  for (const std::string& out :
       {dir.PathOf("LPT1.PRN"), dir.PathOf("sub/../LPT1.PRN"), dir.PathOf("LINK.PRN")}) {
    SCOPED_TRACE(out);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommand({"print-pdf", dir.PathOf("LPT1.PRN"), out}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dizoruz print-pdf: " + out + " is the printout " + dir.PathOf("LPT1.PRN") +
                  " itself; name another OUT.pdf\n");
    // Both names are read because a document renamed over one of them would replace that name
    // alone and leave the printout whole under the other.
    EXPECT_EQ(ReadWholeFile(dir.PathOf("LPT1.PRN")), printout);
    EXPECT_EQ(ReadWholeFile(dir.PathOf("LINK.PRN")), printout);
  }
}

// The bytes the printer received, from a raw printout or from the UTF-8 text that
// --printer-encoding utf8 makes of the same printout.
TEST(PrintPdfCommand, TellsRawFromUtf8PrintoutsAndRefusesWhatIsNeither) {
  // The literal is split after \x81 because "b" and "e" are hexadecimal digits and would be taken
  // into the escape. In code page 437 0xC9 is ╔, 0x9A is Ü and 0x01 is ☺, which gives the UTF-8
  // text below.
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
  // The same 0x01 is accepted when it comes from a ☺ in UTF-8 and refused when it stands in the
  // printout itself. Offsets count bytes from zero: "%PDF-1.5" and its line feed take 0 to 8, so
  // 0x01 is at 9. The string with a NUL is given its length, 5, or it would end after the A.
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
    // An empty `bytes` stands for a refusal, so an empty printout, which is accepted, cannot be a
    // case in this table.
    EXPECT_EQ(done, !c.bytes.empty()) << c.printout << ": " << problem;
    if (done) {
      EXPECT_EQ(bytes, c.bytes) << c.printout;
    } else {
      // Finding the text at position 0 with rfind is a test for a prefix; the rest of the message
      // is left open here.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
  }
}

// Labels where a job may start get the label mark, and what follows them a form feed.
TEST(PrintPdfCommand, FindsTheLabelsOfALinePrintersPrintout) {
  const std::string mark(1, static_cast<char>(kLabelMark));
  const std::string page = testing::PrinterPage({"COVER"});
  struct Case {
    const char* name;
    std::string bytes;
    std::string marked;
  };
  // A job may start at the very beginning, after a form feed, after a full page or after another
  // label. The added form feed comes once, between the last label and what follows it: two labels
  // and a page give mark, label, mark, label, form feed, page. Labels that end the printout get
  // none. Near misses must come back byte for byte.
  const Case cases[] = {
      {"a report alone", page + page, page + page},
      {"labels, then the report", Label("DSK100- 1") + Label("DSK100- 12") + page,
       mark + Label("DSK100- 1") + mark + Label("DSK100- 12") + "\f" + page},
      {"labels after a whole page", page + Label("DSK100- 3"), page + mark + Label("DSK100- 3")},
      {"labels after a form feed", "X\r\n\f" + Label("DSK100- 3"),
       "X\r\n\f" + mark + Label("DSK100- 3")},
      {"not where a job starts", "X\r\n" + Label("DSK100- 3"), "X\r\n" + Label("DSK100- 3")},
      {"a form feed, then a line", "X\fY\r\n" + Label("DSK100- 3"),
       "X\fY\r\n" + Label("DSK100- 3")},
      {"no DiskId", Label("DSK100-X"), Label("DSK100-X")},
      {"five lines only", Label("DSK100- 1").substr(2), Label("DSK100- 1").substr(2)},
      {"a sixth line without its LF", Label("DSK100- 1").substr(0, 26),
       Label("DSK100- 1").substr(0, 26)},
      {"an empty line too many before it", "\r\n" + Label("DSK100- 3"),
       "\r\n" + Label("DSK100- 3")},
      {"an empty line of CR CR LF", "\r\r\n" + Label("DSK100- 3").substr(2),
       "\r\r\n" + Label("DSK100- 3").substr(2)},
      {"a DiskId line ended by a form feed", "\r\n\r\n DSK100- 3\f\r\n\r\n\r\n",
       "\r\n\r\n DSK100- 3\f\r\n\r\n\r\n"},
      {"after the form feed that ended one", "\r\n\f" + Label("DSK100- 3"),
       "\r\n\f" + mark + Label("DSK100- 3")},
      {"blanks and digits of any length",
       "\r\n\r\n" + std::string(300, ' ') + "DSK100- " + std::string(2000, '7') +
           "\r\n\r\n\r\n\r\n",
       mark + "\r\n\r\n" + std::string(300, ' ') + "DSK100- " + std::string(2000, '7') +
           "\r\n\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkPrintJobs(c.bytes), c.marked) << c.name;
  }
}

// The printout cut into pieces of any size, in any encoding, gives what it gives whole: the
// same bytes marked the same way, or the same problem at the same offset, however a UTF-8
// sequence, a line or a label straddles the pieces.
TEST(PrintPdfCommand, PiecesOfAnySizeGiveWhatTheWholePrintoutGives) {
  std::vector<std::string> printouts = ManyPrintouts();
  // With the encoding left to be found, a late byte can decide about early ones: 0xC3 0xA9 reads
  // as é until 0xFF shows that the text is no UTF-8. The literal before "A" is split so that the A
  // is not read as part of the escape \x94.
  const std::string kRefusedOrCut[] = {
      "A\x1B@",
      "\xC3\xA9\xFF\xE6\x97\xA5\x1B",  // a control code after all else
      "\xC3\xA9\xE6\x97\xA5\xFF",      // a lacking character, then no UTF-8
      "\xC3\xA9\xFF\xE6\x97\xA5",      // no UTF-8: raw bytes
      "\xC3\xA9\xE2\x94",              // a sequence cut by the end
      "\xC3\xA9\xE2\x94"
      "A\r\n",                                 // a sequence cut short
      "\xE2\x94\x80\xF0\x9D\x84\x9E\r\n",      // a 4-byte character code page 437 lacks
      std::string("\xC3\xA9\0\x1E\t\r\n", 7),  // the controls a printout holds
  };
  printouts.insert(printouts.end(), std::begin(kRefusedOrCut), std::end(kRefusedOrCut));
  for (const std::string& printout : printouts) {
    for (const PrintoutEncoding encoding :
         {PrintoutEncoding::kAuto, PrintoutEncoding::kCp437, PrintoutEncoding::kUtf8}) {
      // The whole printout is worked out once for each encoding and then serves as the measure for
      // all five piece sizes.
      const testing::MarkedPrintout whole = testing::MarkedWhole(printout, encoding);
      // Pieces of one byte split every longer UTF-8 sequence; pieces of 2, 3 and 5 cut at shifting
      // places within sequences, line ends and labels.
      for (const size_t piece : {1, 2, 3, 5, 4096}) {
        const testing::MarkedPrintout streamed = testing::MarkedInPieces(printout, encoding, piece);
        // A refused printout leaves `marked` empty on both sides, so it is the outcome and the
        // problem that tell refusals apart.
        ASSERT_EQ(streamed.done, whole.done) << piece << ": " << streamed.problem;
        ASSERT_EQ(streamed.problem, whole.problem) << piece;
        ASSERT_EQ(streamed.marked, whole.marked)
            << "pieces of " << piece << " of " << printout.substr(0, 200);
      }
    }
  }
}

// The command reads its printout in pieces and draws as it reads: the document is byte for
// byte the one of the whole printer's bytes, marked, whatever the size of the pieces; a
// printout from a pipe, which can be read only once, too.
TEST(PrintPdfCommand, DrawsInPiecesTheDocumentOfTheWholePrintout) {
  TempDir dir;
  const std::string categories = testing::StoredGoldenFile("report/golden/categories_1_to_150.prn");
  const std::string labelled = Label("DSK100- 1") + Label("DSK100- 2") + categories;
  for (const std::string& printout : {labelled, Utf8PrintoutOf(labelled)}) {
    dir.Write("IN.PRN", printout);
    // Every document is called OUT.pdf in a folder of its own, so a file name cannot be the reason
    // for a difference between the bytes.
    std::filesystem::create_directories(dir.PathOf("whole"));
    std::string bytes;
    std::string problem;
    ASSERT_TRUE(PrinterBytesOf(printout, PrintoutEncoding::kAuto, bytes, problem)) << problem;
    ASSERT_EQ(WritePrinterBytesPdf(MarkPrintJobs(bytes), dir.PathOf("whole/OUT.pdf")).status, 0);
    const std::string expected = dir.Read("whole/OUT.pdf");
    // Reading a missing file gives an empty string, so without this check two missing documents
    // would compare as equal.
    ASSERT_FALSE(expected.empty());
    std::filesystem::create_directories(dir.PathOf("pieces"));
    // The list needs a single type for its elements, hence the cast of the constant to int beside
    // the plain numbers.
    for (const size_t piece : {7, 4096, static_cast<int>(kPrintoutPiece)}) {
      std::string message;
      ASSERT_EQ(DrawPrintoutPdf(dir.PathOf("IN.PRN"), PrintoutEncoding::kAuto,
                                dir.PathOf("pieces/OUT.pdf"), message, piece),
                0)
          << message;
      EXPECT_EQ(dir.Read("pieces/OUT.pdf"), expected) << "pieces of " << piece;
    }
    ASSERT_EQ(mkfifo(dir.PathOf("PIPE").c_str(), 0600), 0);
    // Opening a pipe waits for the other end, so writing from this thread before running the
    // command would block for good.
    std::thread writer([&] { WriteWholeFile(dir.PathOf("PIPE"), printout); });
    std::filesystem::create_directories(dir.PathOf("pipe"));
    const int status = RunCommand({"print-pdf", dir.PathOf("PIPE"), dir.PathOf("pipe/OUT.pdf")});
    // The thread is joined before anything is checked; a std::thread destroyed while still
    // joinable ends the whole program.
    writer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.Read("pipe/OUT.pdf"), expected) << "from a pipe";
    // The second printout makes a pipe of the same name, and mkfifo fails if the name is still
    // there.
    std::filesystem::remove(dir.PathOf("PIPE"));
  }
}

// A printout refused for what it holds is refused before anything is drawn: an OUT.pdf from
// before stays as it was, none is made, and no temporary document is left.
TEST(PrintPdfCommand, ARefusedPrintoutLeavesTheDocumentAsItWas) {
  TempDir dir;
  struct Case {
    std::string printout;
    std::string encoding;
    std::string problem;
  };
  const std::string page = testing::PrinterPage({"COVER"});
  // The fault comes after good pages, so drawing while still checking would have begun a document.
  // In the last case ─ takes the three bytes 0xE2 0x94 0x80 and is accepted, which puts the
  // refused character at the page's size plus 3.
  const Case kCases[] = {
      {page + page + "\x1B@", "auto",
       "byte 0x1B at offset " + std::to_string(2 * page.size()) +
           " is a control code that no printout holds (--encoding cp437 draws it)"},
      {page + "\xC4\xC4", "utf8",
       "no UTF-8: a malformed sequence at offset " + std::to_string(page.size())},
      {page + "\xE2\x94\x80\xE6\x97\xA5", "auto",
       "U+65E5 at offset " + std::to_string(page.size() + 3) +
           " is a character that code page 437 lacks"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.problem);
    dir.Write("IN.PRN", c.printout);
    // The round with an earlier document comes first; the removal at its end leaves the second
    // round, and then the next case, without one.
    for (const bool document_before : {true, false}) {
      if (document_before) dir.Write("OUT.pdf", "the document from before");
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(RunCommand({"print-pdf", "--encoding", c.encoding, dir.PathOf("IN.PRN"),
                            dir.PathOf("OUT.pdf")}),
                1);
      EXPECT_EQ(
          ::testing::internal::GetCapturedStderr(),
          "dizoruz print-pdf: " + dir.PathOf("IN.PRN") + " is no printout: " + c.problem + "\n");
      EXPECT_EQ(dir.Read("OUT.pdf"), document_before ? "the document from before" : "");
      // Reading gives an empty string for a missing file and an empty one alike; this tells that
      // none was made.
      EXPECT_EQ(dir.Exists("OUT.pdf"), document_before);
      EXPECT_FALSE(dir.Exists("OUT.pdf.tmp"));
      std::filesystem::remove(dir.PathOf("OUT.pdf"));
    }
  }
}

TEST(PrintPdfCommand, DrawsAUtf8PrintoutAsTheRawOneAndExplainsItself) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  std::vector<std::string> lines = testing::TocLikeLines();
  // Box lines and an Ü, all above 0x7F, make the UTF-8 printout differ from the raw one; the check
  // on the recorded bytes below makes sure that it does.
  lines.push_back("\xC9\xCD\xCD\xBB M\x9ASIK");
  const std::string raw = testing::PrinterPage(lines);
  std::ofstream(dir.PathOf("RAW.PRN"), std::ios::binary) << raw;
  {
    auto* recorder = new testing::RecordingPort;
    std::unique_ptr<PrinterPort> printer = WrapUtf8(std::unique_ptr<PrinterPort>(recorder));
    for (const char c : raw) ASSERT_EQ(printer->Send(static_cast<unsigned char>(c)), 0);
    printer->Flush();
    ASSERT_NE(recorder->bytes, raw);
    std::ofstream(dir.PathOf("UTF8.PRN"), std::ios::binary) << recorder->bytes;
  }
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("RAW.PRN"), dir.PathOf("raw.pdf")}), 0);
  ASSERT_EQ(RunCommand({"print-pdf", dir.PathOf("UTF8.PRN"), dir.PathOf("utf8.pdf")}), 0);
  EXPECT_EQ(testing::PdfTextPages(dir.PathOf("utf8.pdf")),
            testing::PdfTextPages(dir.PathOf("raw.pdf")));

  // The literal is split because E is a hexadecimal digit. 0x7F, E, L and F take offsets 0 to 3
  // and pass, so the first byte refused is 0x02 at offset 4.
  std::ofstream(dir.PathOf("BINARY"), std::ios::binary) << "\x7F"
                                                           "ELF\x02\x01\x01";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunCommand({"print-pdf", dir.PathOf("BINARY"), dir.PathOf("binary.pdf")}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dizoruz print-pdf: " + dir.PathOf("BINARY") +
                " is no printout: byte 0x02 at offset 4 is a control code that no printout "
                "holds (--encoding cp437 draws it)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.PathOf("binary.pdf")));
  // The same bytes are drawn once code page 437 is asked for by name; this also covers the option
  // written with an equals sign.
  EXPECT_EQ(
      RunCommand({"print-pdf", "--encoding=cp437", dir.PathOf("BINARY"), dir.PathOf("binary.pdf")}),
      0);

  ::testing::internal::CaptureStdout();
  // Help that was asked for goes to standard output with status 0, unlike the usage lines of a
  // wrong call, which go to standard error with status 2.
  EXPECT_EQ(RunCommand({"print-pdf", "--help"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Usage: dizoruz print-pdf ", 0), 0u);
}

}  // namespace
}  // namespace dz
