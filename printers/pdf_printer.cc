#include "printers/pdf_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/run_error.h"
#include "printers/pdf_document.h"
#include "printers/pdf_font.h"

namespace dz {
namespace {

std::string Reason(int error_number) { return std::strerror(error_number); }

bool EndsWithPdf(const std::string& name) {
  static constexpr char kSuffix[] = ".pdf";
  constexpr size_t kLength = sizeof(kSuffix) - 1;
  if (name.size() <= kLength) return false;
  for (size_t i = 0; i < kLength; ++i) {
    char c = name[name.size() - kLength + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

// The page: US Letter in points, a quarter inch of margin, 80 columns of a tenth of an inch.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 18;
constexpr double kCellWidth = (kPageWidth - 2 * kMargin) / kPaperColumns;
constexpr double kCellHeight = (kPageHeight - 2 * kMargin) / kPaperLines;

// The shade, block and line-drawing characters, drawn as shapes.
bool IsDrawnCode(uint8_t code) { return code >= 176 && code <= 223; }

// The drawing operators of one page, in the page's own terms: points from its top left
// corner, as the paper is read.
class PageContent {
 public:
  // `size`: the font size that makes one advance one column; `baseline`: where the glyphs
  // stand below the top of their line.
  PageContent(double size, double baseline) : size_(size), baseline_(baseline) {}

  void Clear() { ops_.clear(); }
  std::string_view Operators() const { return ops_; }

  // Fills with grey: 0 black, 1 white.
  void Grey(double level) {
    Number(level);
    ops_ += "g\n";
  }
  // `count` codes of a line whose top is `top`, the first at `left`, each in the next column.
  void Text(double left, double top, const uint8_t* codes, size_t count) {
    ops_ += "BT /F1 ";
    Number(size_);
    ops_ += "Tf ";
    Number(left);
    Number(kPageHeight - top - baseline_);
    ops_ += "Td <";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
      ops_ += "00";
      ops_ += kHex[codes[i] >> 4];
      ops_ += kHex[codes[i] & 15];
    }
    ops_ += "> Tj ET\n";
  }
  // A rectangle of a shape in the given share of black (1, 0.75, 0.5 or 0.25).
  void Shape(double ink, double left, double top, double width, double height) {
    const int shade = static_cast<int>(std::lround((1 - ink) * 4));
    Rectangle(shapes_[std::clamp(shade, 0, kShades - 1)], left, top, width, height);
  }
  // The shapes since the last time, one path for each shade of ink, so that abutting shapes
  // fill as one area and show no seam between them.
  void FillShapes() {
    for (int shade = 0; shade < kShades; ++shade) {
      if (shapes_[shade].empty()) continue;
      ops_ += shapes_[shade];
      shapes_[shade].clear();
      Grey(shade * 0.25);
      ops_ += "f\n";
    }
  }
  // Draws what follows until Restore shifted by (dx, dy) and clipped to the rectangle.
  void SaveClippedShifted(double left, double top, double width, double height, double dx,
                          double dy) {
    ops_ += "q\n";
    Rectangle(ops_, left, top, width, height);
    ops_ += "W n 1 0 0 1 ";
    Number(dx);
    Number(-dy);
    ops_ += "cm\n";
  }
  void Restore() { ops_ += "Q\n"; }

 private:
  static constexpr int kShades = 4;  // solid, then three quarters, half, a quarter of black

  static void Rectangle(std::string& out, double left, double top, double width, double height) {
    // The corners rounded once, so that rectangles sharing an edge share it exactly.
    const double x0 = Rounded(left);
    const double x1 = Rounded(left + width);
    const double y0 = Rounded(kPageHeight - top - height);
    const double y1 = Rounded(kPageHeight - top);
    Number(out, x0);
    Number(out, y0);
    Number(out, x1 - x0);
    Number(out, y1 - y0);
    out += "re\n";
  }

  static double Rounded(double value) { return static_cast<double>(PdfThousandths(value)) / 1000; }
  void Number(double value) { Number(ops_, value); }
  static void Number(std::string& out, double value) {
    AppendPdfNumber(out, value);
    out += ' ';
  }

  double size_;
  double baseline_;
  std::string ops_;
  std::string shapes_[kShades];
};

// Shows the codes of one line that pass `wanted`, each in its column, a run of neighbouring
// ones at a time.
template <typename Wanted>
void ShowLine(PageContent& page, const std::array<uint8_t, kPaperColumns>& line, double top,
              Wanted wanted) {
  int column = 0;
  while (column < kPaperColumns) {
    if (line[column] == 0 || !wanted(line[column])) {
      ++column;
      continue;
    }
    int end = column;
    while (end < kPaperColumns && line[end] != 0 && wanted(line[end])) ++end;
    page.Text(kMargin + column * kCellWidth, top, line.data() + column,
              static_cast<size_t>(end - column));
    column = end;
  }
}

// The shapes of each drawn code in a cell of the page, worked out once.
const std::vector<InkRect>& InkOf(uint8_t code) {
  static const std::array<std::vector<InkRect>, 256> shapes = [] {
    std::array<std::vector<InkRect>, 256> table;
    for (int c = 0; c < 256; ++c)
      table[c] = CellInk(static_cast<uint8_t>(c), kCellWidth, kCellHeight);
    return table;
  }();
  return shapes[code];
}

// Draws lines `first` to `first + count - 1` of the sheet from the top of the page down.
void DrawLines(PageContent& page, const PaperSheet& sheet, int first, int count) {
  auto top_of = [&](int line) { return kMargin + (line - first) * kCellHeight; };
  const int end = first + count;
  // The drawn characters' glyphs first, in white, under everything else, so that the text of
  // the document can still be searched and copied.
  bool any_drawn = false;
  for (int line = first; line < end && !any_drawn; ++line) {
    for (uint8_t code : sheet.cells[line]) any_drawn = any_drawn || IsDrawnCode(code);
  }
  if (any_drawn) {
    page.Grey(1);
    for (int line = first; line < end; ++line) {
      ShowLine(page, sheet.cells[line], top_of(line), IsDrawnCode);
    }
  }
  page.Grey(0);
  for (int line = first; line < end; ++line) {
    ShowLine(page, sheet.cells[line], top_of(line), [](uint8_t c) { return !IsDrawnCode(c); });
  }
  if (!any_drawn) return;
  for (int line = first; line < end; ++line) {
    for (int column = 0; column < kPaperColumns; ++column) {
      const uint8_t code = sheet.cells[line][column];
      if (!IsDrawnCode(code)) continue;
      for (const InkRect& r : InkOf(code)) {
        page.Shape(r.ink, kMargin + column * kCellWidth + r.x, top_of(line) + r.y, r.width,
                   r.height);
      }
    }
  }
  page.FillShapes();
}

// A sheet of labels: the usual 3.5-inch diskette labels of 2.75 x 2.75 inches, three
// across and three down, the block of them centred on the page. Each label's lines are
// printed at the printer's pitch as on the continuous label stock, column 18 (on which the
// DiskId is centred) at the middle of the label and its 6 lines in the middle of its
// height; whatever falls outside the label is cut off.
constexpr double kLabelSize = 2.75 * 72;
constexpr int kLabelsAcross = 3;
constexpr int kLabelCentreColumn = 18;
constexpr int kLinesOfALabel = 6;

void DrawLabels(PageContent& page, const PaperSheet& sheet) {
  const double left = (kPageWidth - kLabelsAcross * kLabelSize) / 2;
  const double top = (kPageHeight - kLabelsPerSheet / kLabelsAcross * kLabelSize) / 2;
  for (int label = 0; label < sheet.labels; ++label) {
    const double x = left + label % kLabelsAcross * kLabelSize;
    const double y = top + label / kLabelsAcross * kLabelSize;
    // Where column 1 and line 1 of the label go, as offsets of the sheet's own.
    const double column_one = x + kLabelSize / 2 - (kLabelCentreColumn - 0.5) * kCellWidth;
    const double line_one = y + (kLabelSize - kLinesOfALabel * kCellHeight) / 2;
    page.SaveClippedShifted(x, y, kLabelSize, kLabelSize, column_one - kMargin, line_one - kMargin);
    DrawLines(page, sheet, label * kLabelLines, kLabelLines);
    page.Restore();
  }
}

void DrawSheet(PageContent& page, const PaperSheet& sheet) {
  if (sheet.labels > 0) {
    DrawLabels(page, sheet);
  } else {
    DrawLines(page, sheet, 0, kPaperLines);
  }
}

// Draws what `feed` lays onto the paper into the open file `fd`, a sheet at a time; the
// status of the first failure.
PdfOutcome DrawDocument(const PaperFeed& feed, int fd, const std::string& temporary,
                        const std::string& title) {
  std::string problem;
  const PrinterFont* font = LoadPrinterFont(problem);
  if (font == nullptr) return {kErrDeviceIo, problem};
  // The size that makes one advance (of the width the document gives every code) exactly one
  // column; the font's box centred on the line.
  const double size = kCellWidth * 1000 / font->Thousandths(font->advance);
  const double ascent = size * font->ascent / font->units_per_em;
  const double descent = -size * font->descent / font->units_per_em;
  PageContent page(size, (kCellHeight + ascent - descent) / 2);
  PdfDocumentWriter writer(fd, temporary, *font, kPageWidth, kPageHeight, title);
  Paper paper([&](const PaperSheet& sheet) {
    page.Clear();
    DrawSheet(page, sheet);
    writer.AddPage(page.Operators());
  });
  // A feed that fails leaves a document that is thrown away: it is not finished.
  if (PdfOutcome outcome = feed(paper, [&] { return writer.Failed(); }); outcome.status != 0) {
    return outcome;
  }
  paper.Finish();
  if (!writer.Finish()) {
    return {WriteFailureStatus(writer.ErrorNumber()),
            writer.FailedStep() + ": " + Reason(writer.ErrorNumber())};
  }
  return {};
}

}  // namespace

PdfOutcome WritePaperPdf(const PaperFeed& feed, const std::string& path) {
  const std::string temporary = path + ".tmp";
  // Always a new file: a stale one left by a kill, or a link planted under the name, is
  // removed, never written through.
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return {kErrPrinterTimeout, "unlink(" + temporary + "): " + Reason(errno)};
  }
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return {kErrPrinterTimeout, "open(" + temporary + "): " + Reason(errno)};
  const size_t slash = path.rfind('/');
  PdfOutcome outcome =
      DrawDocument(feed, fd, temporary, slash == std::string::npos ? path : path.substr(slash + 1));
  if (close(fd) != 0 && outcome.status == 0) {
    outcome = {WriteFailureStatus(errno), "close(" + temporary + "): " + Reason(errno)};
  }
  if (outcome.status == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
    outcome = {kErrDeviceIo, "rename(" + temporary + ", " + path + "): " + Reason(errno)};
  }
  if (outcome.status != 0) unlink(temporary.c_str());
  return outcome;
}

PdfOutcome WritePrintoutPdf(const std::string& printout, const std::string& path) {
  const int in = open(printout.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {kErrDeviceIo, "open(" + printout + "): " + Reason(errno)};
  const PdfOutcome outcome = WritePaperPdf(
      [&](Paper& paper, const std::function<bool()>& failed) -> PdfOutcome {
        std::vector<char> buffer(1 << 16);
        while (!failed()) {
          const ssize_t got = read(in, buffer.data(), buffer.size());
          if (got < 0 && errno == EINTR) continue;
          if (got < 0) return {kErrDeviceIo, "read(" + printout + "): " + Reason(errno)};
          if (got == 0) break;
          paper.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
        }
        return {};
      },
      path);
  close(in);
  return outcome;
}

PdfOutcome WritePrinterBytesPdf(std::string_view bytes, const std::string& path) {
  return WritePaperPdf(
      [&](Paper& paper, const std::function<bool()>&) -> PdfOutcome {
        paper.Feed(bytes);
        return {};
      },
      path);
}

int PdfPrinter::StartJob(PrintJob job) {
  return Send(job == PrintJob::kLabel ? kLabelMark : static_cast<unsigned char>('\f'));
}

bool IsPdfTarget(const std::string& target) {
  return !target.empty() && target[0] != '|' && EndsWithPdf(target);
}

std::unique_ptr<PrinterPort> MakePdfPrinter(const std::string& path) {
  return std::make_unique<PdfPrinter>(path);
}

PdfPrinter::PdfPrinter(std::string path)
    : path_(std::move(path)), spool_path_(path_ + ".prn"), spool_(spool_path_) {}

PdfPrinter::~PdfPrinter() { Checkpoint(); }

int PdfPrinter::Send(unsigned char byte) {
  if (deferred_status_ != 0) {
    deferred_status_ = Checkpoint();
    if (deferred_status_ != 0) return deferred_status_;
  }
  const int status = spool_.Send(byte);
  if (status == 0) drawn_ = false;
  return status;
}

size_t PdfPrinter::SendBytes(std::string_view bytes, int& status) {
  if (deferred_status_ != 0) {
    deferred_status_ = Checkpoint();
    if ((status = deferred_status_) != 0) return 0;
  }
  const size_t sent = spool_.SendBytes(bytes, status);
  if (sent > 0) drawn_ = false;
  return sent;
}

void PdfPrinter::Flush() { deferred_status_ = Checkpoint(); }

int PdfPrinter::HandOver() {
  deferred_status_ = 0;  // reported here, not again with the next byte
  return Checkpoint();
}

int PdfPrinter::Checkpoint() {
  if (int status = spool_.HandOver()) return status;
  if (drawn_) return 0;
  const PdfOutcome outcome = WritePrintoutPdf(spool_path_, path_);
  if (outcome.status == 0) drawn_ = true;
  return outcome.status;
}

}  // namespace dz
