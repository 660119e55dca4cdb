#include "printers/pdf_printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "base/run_error.h"
#include "pc/cp437.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few allocations of its configuration for the whole process where
// LeakSanitizer sees no pointer to them; they are fontconfig's, made once, and not leaks of
// ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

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

// DejaVu Sans Mono has a glyph for every character of code page 437; fontconfig falls back
// on another monospaced font when it is missing. Looked up once for the whole run.
cairo_font_face_t* PrinterFontFace() {
  static cairo_font_face_t* const face = [] {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    cairo_font_face_t* found = nullptr;
    if (match != nullptr) {
      found = cairo_ft_font_face_create_for_pattern(match);
      FcPatternDestroy(match);
    }
    return found;
  }();
  return face;
}

// Where cairo's PDF stream goes: a file descriptor, with the first failure kept.
struct FileSink {
  int fd = -1;
  int error_number = 0;
};

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  FileSink& sink = *static_cast<FileSink*>(closure);
  while (length > 0) {
    const ssize_t written = write(sink.fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      sink.error_number = written < 0 ? errno : ENOSPC;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The font set up on a drawing context: the glyph of every code and where a line's glyphs
// stand.
class SheetFont {
 public:
  explicit SheetFont(cairo_t* cr) {
    cairo_set_font_face(cr, PrinterFontFace());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    // The size that makes one advance exactly one column.
    constexpr double kProbeSize = 100;
    cairo_set_font_size(cr, kProbeSize);
    cairo_text_extents_t probe;
    cairo_text_extents(cr, "M", &probe);
    if (probe.x_advance > 0) cairo_set_font_size(cr, kProbeSize * kCellWidth / probe.x_advance);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(font, &extents);
    // The font's box is centred on the line.
    baseline_ = (kCellHeight + extents.ascent - extents.descent) / 2;
    for (int code = 1; code < 256; ++code) {
      const std::string_view text = Cp437Utf8(static_cast<uint8_t>(code));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()),
                                           &glyphs, &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0) {
        glyph_[code] = glyphs[0].index;
      }
      cairo_glyph_free(glyphs);
    }
  }

  unsigned long Glyph(uint8_t code) const { return glyph_[code]; }
  double Baseline() const { return baseline_; }

 private:
  std::array<unsigned long, 256> glyph_{};
  double baseline_ = 0;
};

// Shows the glyphs of one line whose codes pass `wanted`, each in its column, with its
// character, so that the text can be extracted.
template <typename Wanted>
void ShowLine(cairo_t* cr, const SheetFont& font, const std::array<uint8_t, kPaperColumns>& line,
              double top, Wanted wanted) {
  std::string text;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  for (int column = 0; column < kPaperColumns; ++column) {
    const uint8_t code = line[column];
    if (code == 0 || !wanted(code)) continue;
    const std::string_view character = Cp437Utf8(code);
    text.append(character);
    glyphs.push_back({font.Glyph(code), kMargin + column * kCellWidth, top + font.Baseline()});
    clusters.push_back({static_cast<int>(character.size()), 1});
  }
  if (glyphs.empty()) return;
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(),
                         static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
}

// Draws lines `first` to `first + count - 1` of the sheet from the top of the page down.
void DrawLines(cairo_t* cr, const SheetFont& font, const PaperSheet& sheet, int first, int count) {
  auto top_of = [&](int line) { return kMargin + (line - first) * kCellHeight; };
  const int end = first + count;
  // The drawn characters' glyphs first, in white, under everything else.
  cairo_set_source_rgb(cr, 1, 1, 1);
  for (int line = first; line < end; ++line) {
    ShowLine(cr, font, sheet.cells[line], top_of(line), IsDrawnCode);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int line = first; line < end; ++line) {
    ShowLine(cr, font, sheet.cells[line], top_of(line), [](uint8_t c) { return !IsDrawnCode(c); });
  }
  // The shapes, one path for each shade of ink, so that abutting shapes fill as one area
  // and show no seam between them.
  for (double ink : {1.0, 0.75, 0.5, 0.25}) {
    bool any = false;
    for (int line = first; line < end; ++line) {
      for (int column = 0; column < kPaperColumns; ++column) {
        const uint8_t code = sheet.cells[line][column];
        if (!IsDrawnCode(code)) continue;
        for (const InkRect& r : CellInk(code, kCellWidth, kCellHeight)) {
          if (r.ink != ink) continue;
          cairo_rectangle(cr, kMargin + column * kCellWidth + r.x, top_of(line) + r.y, r.width,
                          r.height);
          any = true;
        }
      }
    }
    if (!any) continue;
    cairo_set_source_rgb(cr, 1 - ink, 1 - ink, 1 - ink);
    cairo_fill(cr);
  }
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

void DrawLabels(cairo_t* cr, const SheetFont& font, const PaperSheet& sheet) {
  const double left = (kPageWidth - kLabelsAcross * kLabelSize) / 2;
  const double top = (kPageHeight - kLabelsPerSheet / kLabelsAcross * kLabelSize) / 2;
  for (int label = 0; label < sheet.labels; ++label) {
    const double x = left + label % kLabelsAcross * kLabelSize;
    const double y = top + label / kLabelsAcross * kLabelSize;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, kLabelSize, kLabelSize);
    cairo_clip(cr);
    // Where column 1 and line 1 of the label go, as offsets of the sheet's own.
    const double column_one = x + kLabelSize / 2 - (kLabelCentreColumn - 0.5) * kCellWidth;
    const double line_one = y + (kLabelSize - kLinesOfALabel * kCellHeight) / 2;
    cairo_translate(cr, column_one - kMargin, line_one - kMargin);
    DrawLines(cr, font, sheet, label * kLabelLines, kLabelLines);
    cairo_restore(cr);
  }
}

void DrawSheet(cairo_t* cr, const SheetFont& font, const PaperSheet& sheet) {
  if (sheet.labels > 0) {
    DrawLabels(cr, font, sheet);
  } else {
    DrawLines(cr, font, sheet, 0, kPaperLines);
  }
}

// Lays a printout onto the paper, stopping early when `failed` turns true; the status of a
// failure to read it.
using PaperFeed = std::function<PdfOutcome(Paper& paper, const std::function<bool()>& failed)>;

// Draws what `feed` lays onto the paper into the open file `fd`, a sheet at a time; the
// status of the first failure.
PdfOutcome DrawDocument(const PaperFeed& feed, int fd, const std::string& temporary,
                        const std::string& title) {
  FileSink sink{fd, 0};
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(WriteToSink, &sink, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "DIZORUZ");
  cairo_t* cr = cairo_create(surface);
  if (PrinterFontFace() == nullptr) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return {kErrDeviceIo, "fontconfig: no monospaced font"};
  }
  const SheetFont font(cr);
  size_t pages = 0;
  Paper paper([&](const PaperSheet& sheet) {
    DrawSheet(cr, font, sheet);
    cairo_show_page(cr);
    ++pages;
  });
  const PdfOutcome outcome = feed(paper, [&] { return sink.error_number != 0; });
  paper.Finish();
  if (pages == 0) cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (outcome.status != 0) return outcome;
  if (sink.error_number != 0) {
    return {WriteFailureStatus(sink.error_number),
            "write(" + temporary + "): " + Reason(sink.error_number)};
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    return {kErrDeviceIo, "cairo(" + temporary + "): " + cairo_status_to_string(status)};
  }
  return {};
}

// The document drawn into `path`.tmp, which then takes the place of `path`.
PdfOutcome WritePdf(const PaperFeed& feed, const std::string& path) {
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

}  // namespace

PdfOutcome WritePrintoutPdf(const std::string& printout, const std::string& path) {
  const int in = open(printout.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {kErrDeviceIo, "open(" + printout + "): " + Reason(errno)};
  const PdfOutcome outcome = WritePdf(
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
  return WritePdf(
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
