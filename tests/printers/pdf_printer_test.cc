#include "printers/pdf_printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <queue>

#include "printers/pdf_render.h"
#include "printers/utf8_printer.h"
#include "tests/printers/printout_fixture.h"
#include "tests/support/temp_dir.h"

namespace dz {
namespace {

using testing::kCellHeightPt;
using testing::kCellWidthPt;
using testing::kMarginPt;
using testing::PageLines;
using testing::PrinterPage;

// The first lines of a sheet, codes shown as characters, trailing blanks removed.
std::vector<std::string> FirstLines(const PaperSheet& sheet, int count) {
  std::vector<std::string> lines;
  for (int line = 0; line < count; ++line) {
    std::string text;
    for (uint8_t code : sheet.cells[line]) text += code == 0 ? ' ' : static_cast<char>(code);
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  return lines;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Paper, LaysBytesOutAsThePrinterDoes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"CR LF ends a line", "AB\r\nC\r\n", {"AB", "C", ""}},
      {"LF alone keeps the column", "AB\nC", {"AB", "  C", ""}},
      {"a later character replaces, a blank keeps", "ABC\r  X\r_", {"_BX", "", ""}},
      {"NUL is ignored", std::string("A\0B", 3), {"AB", "", ""}},
      {"the CR LF after 80 characters gives no blank line",
       std::string(80, 'a') + "\r\nb",
       {std::string(80, 'a'), "b", ""}},
      {"an 81st character goes to the next line",
       std::string(80, 'a') + "c\r\nd",
       {std::string(80, 'a'), "c", "d"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Paper paper;
    paper.Feed(c.bytes);
    ASSERT_EQ(paper.Sheets().size(), 1u);
    EXPECT_EQ(FirstLines(paper.Sheets()[0], 3), c.lines);
  }
  Paper controls;
  controls.Feed("\x01\x09\x1B\x7F\xFF");
  const auto& first = controls.Sheets()[0].cells[0];
  EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 5),
            (std::vector<int>{1, 9, 27, 127, 255}))
      << "control codes print as glyphs";
}

// After the label mark, labels go on sheets of labels, 9 to a sheet, 7 lines each; a form
// feed ends them, and the next text starts a sheet of its own.
TEST(Paper, LaysLabelsOnSheetsOfLabels) {
  const std::string mark(1, static_cast<char>(kLabelMark));
  const auto label = [&](int n) {
    return mark + "\r\n\r\n" + std::string(13, ' ') + "DSK100- " + std::to_string(n) +
           "\r\n\r\n\r\n\r\n";
  };
  Paper paper;
  paper.Feed("TEXT\r\n\f");
  for (int n = 1; n <= 10; ++n) paper.Feed(label(n));
  // A label begun again before anything of it was printed keeps its place.
  paper.Feed(mark + "\r\n" + label(11));
  paper.Feed("\fCOVER\r\n");
  const auto sheets = paper.Sheets();
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].labels, 0);
  EXPECT_EQ(FirstLines(sheets[0], 1), std::vector<std::string>{"TEXT"});
  EXPECT_EQ(sheets[1].labels, 9);
  EXPECT_EQ(sheets[2].labels, 2);
  for (int n = 1; n <= 11; ++n) {
    const PaperSheet& sheet = sheets[n <= 9 ? 1 : 2];
    const int line = ((n - 1) % 9) * kLabelLines + 2;
    const std::vector<std::string> lines = FirstLines(sheet, line + 1);
    EXPECT_EQ(lines[line], std::string(13, ' ') + "DSK100- " + std::to_string(n)) << n;
  }
  EXPECT_EQ(sheets[3].labels, 0);
  EXPECT_EQ(FirstLines(sheets[3], 1), std::vector<std::string>{"COVER"});
  // Lines beyond a label's 7 are dropped, not spilt into the next label.
  Paper tall;
  tall.Feed(mark + std::string(10, 'X') + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nLOST\r\n" + mark + "Y");
  ASSERT_EQ(tall.Sheets().size(), 1u);
  const std::vector<std::string> lines = FirstLines(tall.Sheets()[0], 2 * kLabelLines);
  EXPECT_EQ(lines[0], std::string(10, 'X'));
  for (int line = 1; line < kLabelLines; ++line) EXPECT_EQ(lines[line], "") << line;
  EXPECT_EQ(lines[kLabelLines], "Y");
}

TEST(Paper, ASheetIs66Lines) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t completed;
    size_t sheets;
  };
  const std::string page = Repeat("x\r\n", kPaperLines);
  const Case kCases[] = {
      {"nothing", "", 0, 0},
      {"65 lines and a character", Repeat("\r\n", 65) + "A", 0, 1},
      {"66 lines", page, 1, 1},
      {"66 lines and a CR", page + "\r", 1, 2},
      {"two pages and a half", page + page + Repeat("y\r\n", 33), 2, 3},
      {"a form feed ends a started sheet", "A\f", 1, 1},
      {"a form feed on a fresh sheet does nothing", page + "\f\fA\f", 2, 2},
      {"the 67th line by wrapping", Repeat("\r\n", 65) + std::string(81, 'z'), 1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Paper paper;
    paper.Feed(c.bytes);
    EXPECT_EQ(paper.CompletedSheets(), c.completed);
    EXPECT_EQ(paper.Sheets().size(), c.sheets);
    // Handed to a sink, the same sheets come out one at a time and only one is kept.
    std::vector<PaperSheet> streamed;
    Paper sinking([&](const PaperSheet& sheet) { streamed.push_back(sheet); });
    sinking.Feed(c.bytes);
    EXPECT_LE(sinking.Sheets().size(), 1u);
    sinking.Finish();
    ASSERT_EQ(streamed.size(), c.sheets);
    for (size_t i = 0; i < c.sheets; ++i) EXPECT_TRUE(streamed[i].cells == paper.Sheets()[i].cells);
  }
  Paper fed;
  fed.Feed(Repeat("\r\n", 65) + "A\fB");
  EXPECT_EQ(FirstLines(fed.Sheets()[1], 1)[0], "B") << "a form feed returns to column 1";
}

// Where a code's shapes touch one edge of its cell: the spans across that edge, in order.
enum class Edge { kTop, kBottom, kLeft, kRight };
std::vector<std::pair<double, double>> TouchesAt(uint8_t code, Edge edge) {
  const double w = kCellWidthPt;
  const double h = kCellHeightPt;
  auto at = [](double a, double b) { return std::abs(a - b) < 1e-9; };
  std::vector<std::pair<double, double>> spans;
  for (const InkRect& r : CellInk(code, w, h)) {
    const bool touches =
        (edge == Edge::kTop && at(r.y, 0)) || (edge == Edge::kBottom && at(r.y + r.height, h)) ||
        (edge == Edge::kLeft && at(r.x, 0)) || (edge == Edge::kRight && at(r.x + r.width, w));
    if (!touches) continue;
    if (edge == Edge::kTop || edge == Edge::kBottom) {
      spans.emplace_back(r.x, r.x + r.width);
    } else {
      spans.emplace_back(r.y, r.y + r.height);
    }
  }
  std::sort(spans.begin(), spans.end());
  return spans;
}

bool SameSpans(const std::vector<std::pair<double, double>>& a,
               const std::vector<std::pair<double, double>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(a[i].first - b[i].first) > 1e-9 || std::abs(a[i].second - b[i].second) > 1e-9) {
      return false;
    }
  }
  return true;
}

TEST(CellInk, ShapesStayInTheirCellAndOnlyForDrawnCodes) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto shapes = CellInk(static_cast<uint8_t>(code), kCellWidthPt, kCellHeightPt);
    EXPECT_EQ(!shapes.empty(), code >= 176 && code <= 223);
    for (const InkRect& r : shapes) {
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_GT(r.width, 0);
      EXPECT_GT(r.height, 0);
      EXPECT_LE(r.x + r.width, kCellWidthPt + 1e-9);
      EXPECT_LE(r.y + r.height, kCellHeightPt + 1e-9);
    }
  }
}

TEST(CellInk, LinesOfTheSameWeightMeetAtTheSamePlaces) {
  // Two line-drawing neighbours whose arms toward each other have the same number of lines
  // must touch their shared edge at exactly the same spans.
  for (int a = 179; a <= 218; ++a) {
    for (int b = 179; b <= 218; ++b) {
      SCOPED_TRACE(std::to_string(a) + " then " + std::to_string(b));
      const auto right = TouchesAt(static_cast<uint8_t>(a), Edge::kRight);
      const auto left = TouchesAt(static_cast<uint8_t>(b), Edge::kLeft);
      if (right.size() == left.size()) {
        EXPECT_TRUE(SameSpans(right, left));
      }
      const auto bottom = TouchesAt(static_cast<uint8_t>(a), Edge::kBottom);
      const auto top = TouchesAt(static_cast<uint8_t>(b), Edge::kTop);
      if (bottom.size() == top.size()) {
        EXPECT_TRUE(SameSpans(bottom, top));
      }
    }
  }
  struct Case {
    uint8_t code;
    size_t top, bottom, left, right;
  };
  const Case kCases[] = {
      {196, 0, 0, 1, 1}, {179, 1, 1, 0, 0}, {205, 0, 0, 2, 2}, {186, 2, 2, 0, 0},
      {201, 0, 2, 0, 2}, {188, 2, 0, 2, 0}, {216, 1, 1, 2, 2}, {215, 2, 2, 1, 1},
      {182, 2, 2, 1, 0}, {213, 0, 1, 0, 2}, {197, 1, 1, 1, 1}, {206, 2, 2, 2, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(TouchesAt(c.code, Edge::kTop).size(), c.top);
    EXPECT_EQ(TouchesAt(c.code, Edge::kBottom).size(), c.bottom);
    EXPECT_EQ(TouchesAt(c.code, Edge::kLeft).size(), c.left);
    EXPECT_EQ(TouchesAt(c.code, Edge::kRight).size(), c.right);
  }
}

// Sends the bytes and expects every one to be taken.
void Print(PrinterPort& port, const std::string& bytes) {
  for (char c : bytes) ASSERT_EQ(port.Send(static_cast<unsigned char>(c)), 0);
}

// Every printable code but the blank, 32 to a line.
std::string GlyphPage() {
  std::vector<std::string> lines;
  for (int code = 0; code < 256; ++code) {
    if (code % 32 == 0) lines.emplace_back();
    const bool acted_on = ActionOf(static_cast<unsigned char>(code)) != PaperAction::kPrint;
    lines.back() += (acted_on || code == ' ' || code == 255) ? '.' : static_cast<char>(code);
  }
  return PrinterPage(lines);
}

// The UTF-8 printout cut into pages of 66 lines, trailing blanks removed.
std::vector<PageLines> Utf8Pages(const std::string& text) {
  std::vector<PageLines> pages;
  size_t start = 0;
  int line = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string current = text.substr(start, end - start);
    current.erase(current.find_last_not_of(' ') + 1);
    if (line++ % kPaperLines == 0) pages.emplace_back();
    pages.back().push_back(current);
    start = end + 2;
  }
  while (!pages.empty() && pages.back().size() < kPaperLines) pages.back().emplace_back();
  return pages;
}

TEST(PdfPrinter, TextOfThePdfEqualsTheUtf8PrintoutPageByPage) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  std::vector<std::string> cover(30);
  cover.push_back(std::string(26, ' ') + "Categorized Diskette Index");
  cover.push_back("");
  cover.push_back(std::string(34, ' ') + "03-07-1989");
  const std::string printout = PrinterPage(cover) + PrinterPage(testing::TocLikeLines()) +
                               GlyphPage() + "\r\n\r\n" + std::string(13, ' ') + "DSK100- 1\r\n";
  auto* text = new testing::RecordingPort;
  const std::unique_ptr<PrinterPort> utf8 = WrapUtf8(std::unique_ptr<PrinterPort>(text));
  const std::string pdf = dir.PathOf("OUT.pdf");
  {
    PdfPrinter printer(pdf);
    Print(printer, printout);
    Print(*utf8, printout);
    printer.Flush();
  }
  EXPECT_EQ(testing::PdfStructureFaults(pdf), "");
  const std::vector<PageLines> expected = Utf8Pages(text->bytes);
  ASSERT_EQ(expected.size(), 4u);
  const std::vector<PageLines> pages = testing::PdfTextPages(pdf);
  ASSERT_EQ(pages.size(), expected.size());
  for (size_t page = 0; page < pages.size(); ++page) {
    for (int line = 0; line < kPaperLines; ++line) {
      EXPECT_EQ(pages[page][line], expected[page][line])
          << "page " << page + 1 << " line " << line + 1;
    }
  }
}

// A grey page as pdftoppm draws it: one byte per pixel, 0 black.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  bool Ink(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

constexpr double kPixelsPerPoint = 2;  // 144 dots to the inch

GreyImage RenderFirstPage(const TempDir& dir, const std::string& pdf) {
  testing::RunShell("pdftoppm -gray -r 144 -f 1 -l 1 -singlefile '" + pdf + "' '" +
                    dir.PathOf("page") + "'");
  GreyImage image;
  std::ifstream in(dir.PathOf("page.pgm"), std::ios::binary);
  std::string magic;
  int max_value = 0;
  in >> magic >> image.width >> image.height >> max_value;
  in.get();
  image.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
  return image;
}

int PixelX(double column) {
  return static_cast<int>((kMarginPt + column * kCellWidthPt) * kPixelsPerPoint);
}
int PixelY(double line) {
  return static_cast<int>((kMarginPt + line * kCellHeightPt) * kPixelsPerPoint);
}

// Light pixels reachable from (x, y) without crossing ink: does any lie outside the box?
bool LeaksOut(const GreyImage& image, int x, int y, int left, int top, int right, int bottom) {
  std::vector<bool> seen(image.pixels.size());
  std::queue<std::pair<int, int>> todo;
  todo.push({x, y});
  while (!todo.empty()) {
    auto [px, py] = todo.front();
    todo.pop();
    if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
    const size_t at = static_cast<size_t>(py) * image.width + px;
    if (seen[at] || image.Ink(px, py)) continue;
    seen[at] = true;
    if (px < left || px > right || py < top || py > bottom) return true;
    todo.push({px + 1, py});
    todo.push({px - 1, py});
    todo.push({px, py + 1});
    todo.push({px, py - 1});
  }
  return false;
}

TEST(PdfPrinter, DrawsTheLinesAndFullStopsOfATableOfContents) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  std::vector<std::string> lines = testing::TocLikeLines();
  // Below the entries, from line 20: four frames of two by two compartments, one for each
  // kind of line: single, double, double across and single down, single across and double
  // down. Every corner and junction of code page 437 is among them.
  constexpr int kFrameLine = 19;
  lines.resize(kFrameLine);
  for (const char* frame_line : {
           "\xDA\xC4\xC4\xC2\xC4\xC4\xBF \xC9\xCD\xCD\xCB\xCD\xCD\xBB \xD5\xCD\xCD\xD1\xCD\xCD\xB8 "
           "\xD6\xC4\xC4\xD2\xC4\xC4\xB7",
           "\xB3  \xB3  \xB3 \xBA  \xBA  \xBA \xB3  \xB3  \xB3 \xBA  \xBA  \xBA",
           "\xC3\xC4\xC4\xC5\xC4\xC4\xB4 \xCC\xCD\xCD\xCE\xCD\xCD\xB9 \xC6\xCD\xCD\xD8\xCD\xCD\xB5 "
           "\xC7\xC4\xC4\xD7\xC4\xC4\xB6",
           "\xB3  \xB3  \xB3 \xBA  \xBA  \xBA \xB3  \xB3  \xB3 \xBA  \xBA  \xBA",
           "\xC0\xC4\xC4\xC1\xC4\xC4\xD9 \xC8\xCD\xCD\xCA\xCD\xCD\xBC \xD4\xCD\xCD\xCF\xCD\xCD\xBE "
           "\xD3\xC4\xC4\xD0\xC4\xC4\xBD",
       }) {
    lines.push_back(frame_line);
  }
  const std::string pdf = dir.PathOf("OUT.pdf");
  {
    PdfPrinter printer(pdf);
    Print(printer, PrinterPage(lines));
  }
  const GreyImage image = RenderFirstPage(dir, pdf);
  ASSERT_GT(image.width, PixelX(kPaperColumns));
  ASSERT_GT(image.height, PixelY(kPaperLines) - 1);

  // Line 6: the 80 characters of code 196 make one unbroken dark run across the text width.
  bool unbroken = false;
  for (int y = PixelY(5); y < PixelY(6) && !unbroken; ++y) {
    unbroken = true;
    for (int x = PixelX(0); x < PixelX(kPaperColumns); ++x) unbroken = unbroken && image.Ink(x, y);
  }
  EXPECT_TRUE(unbroken) << "the line of code 196 has a gap";

  // Lines 8 and 11: 55 separate full stops in columns 21 to 75. The stops sit on the lower
  // half of their line, out of reach of the descenders of the line above.
  for (int line : {7, 10}) {
    int dots = 0;
    bool in_dot = false;
    for (int x = PixelX(20); x < PixelX(75); ++x) {
      bool ink = false;
      for (int y = PixelY(line + 0.5); y < PixelY(line + 1); ++y) ink = ink || image.Ink(x, y);
      if (ink && !in_dot) ++dots;
      in_dot = ink;
    }
    EXPECT_EQ(dots, 55) << "line " << line + 1;
  }

  // Every compartment is closed: from its middle no light path leads out of its cells.
  for (int frame = 0; frame < 4; ++frame) {
    for (int row : {0, 2}) {
      for (int left : {0, 3}) {
        const int column = frame * 8 + left;  // the compartment's left line stands here
        const int line = kFrameLine + row;
        SCOPED_TRACE("frame " + std::to_string(frame + 1) + ", compartment at line " +
                     std::to_string(line + 2) + " column " + std::to_string(column + 2));
        EXPECT_FALSE(LeaksOut(image, PixelX(column + 2), PixelY(line + 1.5), PixelX(column),
                              PixelY(line), PixelX(column + 4), PixelY(line + 3)));
      }
    }
  }
}

// A child prints whole sheets and part of one through the printer, waits for a key (a
// checkpoint), prints on without one, tells the parent, and waits to be ended by SIGTERM,
// with the default action, as the terminal front end's handler ends the program: no
// destructor runs, nothing more is handed over.
TEST(PdfPrinter, ADocumentCutShortBySigtermIsValidAndTheNextRunContinuesIt) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  const std::string pdf = dir.PathOf("OUT.pdf");
  const std::string page = PrinterPage(testing::TocLikeLines());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    auto* printer = new PdfPrinter(pdf);  // never destroyed: the signal ends the process
    auto print = [&](const std::string& bytes) {
      for (char c : bytes) {
        if (printer->Send(static_cast<unsigned char>(c)) != 0) _exit(1);
      }
    };
    print(page + page + page + Repeat("half a page\r\n", 33));
    printer->Flush();
    print("not handed over");
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char note = 0;
  ASSERT_EQ(read(ready[0], &note, 1), 1) << "the child did not print its pages";
  close(ready[0]);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(testing::PdfPageCount(pdf), 4) << "the document of the checkpoint";

  // The next run continues the paper where the killed one left its spool.
  {
    PdfPrinter printer(pdf);
    Print(printer, Repeat("rest\r\n", 33) + page);
  }
  EXPECT_EQ(testing::PdfStructureFaults(pdf), "");
  const std::vector<PageLines> pages = testing::PdfTextPages(pdf);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages[3][32], "half a page");
  EXPECT_EQ(pages[3][33], "rest");
  EXPECT_EQ(pages[4][7].substr(0, 9), "UTILITIES");
}

// The document is drawn at checkpoints only, a sheet at a time: a long printout is one
// drawing at its end, and the sheets before it are not held.
TEST(PdfPrinter, DrawsAtCheckpointsNotAfterEveryPage) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  const std::string pdf = dir.PathOf("OUT.pdf");
  PdfPrinter printer(pdf);
  Print(printer, Repeat(PrinterPage({"a page"}), 40));
  EXPECT_FALSE(dir.Exists("OUT.pdf")) << "no drawing before a checkpoint";
  EXPECT_EQ(printer.HandOver(), 0);
  EXPECT_EQ(testing::PdfPageCount(pdf), 40);
  EXPECT_EQ(testing::PdfStructureFaults(pdf), "");
  Print(printer, "more");
  printer.Flush();
  EXPECT_EQ(testing::PdfPageCount(pdf), 41);
}

TEST(PdfPrinter, FailuresRefuseTheByteAndTheRetryPrints) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  {
    SCOPED_TRACE("the spool cannot be opened: a time-out until the folder exists");
    PdfPrinter printer(dir.PathOf("later/OUT.pdf"));
    EXPECT_EQ(printer.Send('A'), 24);
    ASSERT_EQ(mkdir(dir.PathOf("later").c_str(), 0777), 0);
    EXPECT_EQ(printer.Send('A'), 0);
    EXPECT_EQ(printer.Describe(), dir.PathOf("later/OUT.pdf"));
  }
  EXPECT_EQ(testing::PdfPageCount(dir.PathOf("later/OUT.pdf")), 1);
  {
    SCOPED_TRACE("the document cannot be replaced: the next byte is refused until it can");
    const std::string pdf = dir.PathOf("OUT.pdf");
    ASSERT_EQ(mkdir(pdf.c_str(), 0777), 0);
    PdfPrinter printer(pdf);
    Print(printer, PrinterPage({"first"}));
    EXPECT_EQ(printer.HandOver(), 57);
    printer.Flush();  // a key wait: reported with the next byte
    EXPECT_EQ(printer.Send('B'), 57);
    EXPECT_EQ(printer.Send('B'), 57);
    ASSERT_EQ(rmdir(pdf.c_str()), 0);
    EXPECT_EQ(printer.Send('B'), 0);
    EXPECT_EQ(testing::PdfPageCount(pdf), 1);
    printer.Flush();
    EXPECT_EQ(testing::PdfPageCount(pdf), 2);
    const std::vector<PageLines> pages = testing::PdfTextPages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1][0], "B") << "the refused bytes were not printed";
  }
}

// A disk that fills while the document is written: the paper runs out (27) with the reason,
// nothing is left of the unfinished document, and the one drawn before stays whole. The
// child's files may grow to 64 KiB only, as on a full disk.
TEST(PdfPrinter, AFullDiskLeavesTheEarlierDocumentWhole) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  const std::string pdf = dir.PathOf("OUT.pdf");
  ASSERT_EQ(WritePrinterBytesPdf(PrinterPage({"the earlier document"}), pdf).status, 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const PdfOutcome outcome =
        WritePrinterBytesPdf(Repeat(PrinterPage(testing::TocLikeLines()), 200), pdf);
    const std::string text = std::to_string(outcome.status) + " " + outcome.detail;
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(said, "27 write(" + pdf + ".tmp): File too large");
  EXPECT_FALSE(dir.Exists("OUT.pdf.tmp"));
  const std::vector<PageLines> pages = testing::PdfTextPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][0], "the earlier document");
}

// A feed that fails (its input could not be read, or was refused) after it laid pages on the
// paper: its status and text are the outcome, the document from before stays as it was (or
// none is made), and the temporary document is removed.
TEST(PdfPrinter, AFeedThatFailsLeavesTheDocumentAsItWas) {
  TempDir dir;
  const std::string pdf = dir.PathOf("OUT.pdf");
  const PaperFeed failing = [](Paper& paper, const std::function<bool()>&) -> PdfOutcome {
    paper.Feed(Repeat(PrinterPage({"a page"}), 3));
    return {57, "read(IN.PRN): Input/output error"};
  };
  for (const bool document_before : {false, true}) {
    SCOPED_TRACE(document_before ? "a document from before" : "none before");
    if (document_before) dir.Write("OUT.pdf", "the document from before");
    const PdfOutcome outcome = WritePaperPdf(failing, pdf);
    EXPECT_EQ(outcome.status, 57);
    EXPECT_EQ(outcome.detail, "read(IN.PRN): Input/output error");
    EXPECT_EQ(dir.Exists("OUT.pdf"), document_before);
    EXPECT_EQ(dir.Read("OUT.pdf"), document_before ? "the document from before" : "");
    EXPECT_FALSE(dir.Exists("OUT.pdf.tmp"));
  }
}

// The document is drawn into OUT.pdf.tmp and then takes OUT.pdf's place: a link planted
// under the temporary name is removed, and its target is never written.
TEST(PdfPrinter, TheTemporaryDocumentNeverFollowsAPlantedLink) {
  DZ_SKIP_WITHOUT_POPPLER();
  TempDir dir;
  dir.Write("victim", "keep me");
  const std::string pdf = dir.PathOf("OUT.pdf");
  ASSERT_EQ(symlink(dir.PathOf("victim").c_str(), (pdf + ".tmp").c_str()), 0);
  {
    PdfPrinter printer(pdf);
    Print(printer, PrinterPage({"first"}));
    printer.Flush();
  }
  EXPECT_EQ(dir.Read("victim"), "keep me");
  EXPECT_EQ(testing::PdfPageCount(pdf), 1);
  struct stat st {};
  ASSERT_EQ(lstat(pdf.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
}  // namespace dz
