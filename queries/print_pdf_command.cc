#include "queries/print_pdf_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "catalog/index_layout.h"
#include "pc/cp437.h"
#include "printers/pdf_printer.h"
#include "printers/pdf_render.h"

namespace dz {
namespace {

// The order must be that of PrintoutEncoding: the argument parser casts the position found here
// straight to the enum, so "utf8" at index 2 becomes kUtf8.
constexpr std::string_view kEncodings[] = {"auto", "cp437", "utf8"};
constexpr OptionEntry kOptions[] = {
    {"--encoding", OptionValue::kChoice, "ENCODING", kEncodings},
    {"--help", OptionValue::kNone, "", {}},
};
constexpr CommandOptions kSpec = {"print-pdf", kOptions, OptionValue::kFile, "IN OUT.pdf"};

constexpr std::string_view kHelp =
    "Draws a printout as the PDF that a PDF printer (--printer OUT.pdf) makes of the same\n"
    "bytes: 66 lines a page, 80 columns, the line-drawing characters as lines.\n"
    "\n"
    "IN is a printout as a file printer keeps it: the raw bytes of code page 437 (the\n"
    "default --printer-encoding cp437) or readable UTF-8 text (--printer-encoding utf8).\n"
    "A file that is well-formed UTF-8 with a character beyond ASCII is read as UTF-8, any\n"
    "other as raw bytes. A file with control codes that no printout holds (other than\n"
    "TAB, LF, FF, CR, NUL and the label mark, byte 30, of a PDF printer's spool), or\n"
    "UTF-8 with a character code page 437 lacks, is refused.\n"
    "Labels the program printed where a job may begin (at the start, after a whole page\n"
    "or a form feed) go on sheets of labels, and the report after them on a fresh page.\n"
    "\n"
    "Options:\n"
    "  --encoding auto|cp437|utf8  how IN is written: found out (auto, the default), raw\n"
    "                              bytes (every byte drawn as its glyph), or UTF-8\n"
    "  --help                      this text\n"
    "\n"
    "Exit status: 0 done, 1 a file that cannot be read or written or is no printout, 2 a\n"
    "bad argument.\n";

// The printout's bytes, read in pieces as often as asked: a regular file from the disk at
// every pass, anything else (a pipe, a device), which can be read only once, into memory
// when it is opened.
class PrintoutFile {
 public:
  PrintoutFile(std::string path, size_t piece)
      : path_(std::move(path)), piece_(std::max<size_t>(piece, 1)) {}
  ~PrintoutFile() {
    if (fd_ >= 0) close(fd_);
  }
  PrintoutFile(const PrintoutFile&) = delete;
  PrintoutFile& operator=(const PrintoutFile&) = delete;

  // False with a message when it cannot be opened, or read when it is no regular file.
  bool Open(std::string& error) {
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error = "open(" + path_ + "): " + std::strerror(errno);
      return false;
    }
    struct stat status {};
    if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) return true;
    in_memory_ = true;
    return ReadPieces(
        [&](std::string_view piece) {
          data_.append(piece);
          return true;
        },
        error);
  }

  // Hands `take` the bytes in pieces until it gives false. The first pass reads to the end
  // and learns the length; later ones read as many bytes, so that a printout that grows
  // meanwhile (a printer still printing to it) is drawn as it was checked. False with a
  // message when it cannot be read, or has become shorter than it was.
  bool Pass(const std::function<bool(std::string_view)>& take, std::string& error) {
    if (in_memory_) {
      for (std::string_view rest = data_; !rest.empty();) {
        const std::string_view piece = rest.substr(0, piece_);
        if (!take(piece)) break;
        rest.remove_prefix(piece.size());
      }
      return true;
    }
    if (passes_++ > 0 && lseek(fd_, 0, SEEK_SET) != 0) {
      error = "lseek(" + path_ + "): " + std::strerror(errno);
      return false;
    }
    return ReadPieces(take, error);
  }

 private:
  bool ReadPieces(const std::function<bool(std::string_view)>& take, std::string& error) {
    const bool first = !length_known_;
    uint64_t read_so_far = 0;
    std::vector<char> buffer(piece_);
    for (;;) {
      size_t want = buffer.size();
      if (!first) want = static_cast<size_t>(std::min<uint64_t>(want, length_ - read_so_far));
      if (want == 0) break;
      const ssize_t got = read(fd_, buffer.data(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = "read(" + path_ + "): " + std::strerror(errno);
        return false;
      }
      if (got == 0) break;
      read_so_far += static_cast<uint64_t>(got);
      if (!take(std::string_view(buffer.data(), static_cast<size_t>(got)))) return true;
    }
    if (first) {
      length_ = read_so_far;
      length_known_ = true;
    } else if (read_so_far < length_) {
      error = path_ + " changed while it was read";
      return false;
    }
    return true;
  }

  std::string path_;
  size_t piece_;
  int fd_ = -1;
  bool in_memory_ = false;
  std::string data_;  // the bytes of a file that is no regular file
  int passes_ = 0;
  bool length_known_ = false;
  uint64_t length_ = 0;
};

// Whether `out` is the file at `in` (the same path, or another link to it): a PDF written
// there would take the place of the printout.
bool SameFile(const std::string& in, const std::string& out) {
  struct stat in_status {};
  struct stat out_status {};
  // IN is followed through symbolic links and OUT is not, so a hard link to the printout counts as
  // the same file and a symbolic link as a file of its own. An OUT that does not exist yet makes
  // lstat fail, which gives false.
  return stat(in.c_str(), &in_status) == 0 && lstat(out.c_str(), &out_status) == 0 &&
         in_status.st_dev == out_status.st_dev && in_status.st_ino == out_status.st_ino;
}

// The printer's controls, and the label mark a PDF printer's spool holds.
bool IsPrintoutControl(unsigned char byte) {
  return byte == 0 || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
         byte == kLabelMark;
}

// Capital hexadecimal, padded with zeros to at least `digits`: Hex(27, 2) gives "1B" and Hex(65,
// 4) gives "0041".
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The longest UTF-8 sequence: a shorter rest of a piece that does not decode may be the
// start of one that the next piece completes.
constexpr size_t kLongestUtf8 = 4;

// The lines of a label, and the one that holds the DiskId.
constexpr int kLabelLength = 6;
constexpr int kDiskIdLine = 2;
// The steps through a DiskId line, "   DSK100- 12\r\n" (blanks, the DiskId prefix, a blank,
// digits, CR LF): 0 the blanks, 1 to the prefix's length the prefix so far, then these.
constexpr int kAfterPrefix = static_cast<int>(kDiskIdPrefix.size());
constexpr int kAfterBlank = kAfterPrefix + 1;
constexpr int kInDigits = kAfterPrefix + 2;
constexpr int kAfterCr = kAfterPrefix + 3;
static_assert(!kDiskIdPrefix.empty() && kDiskIdPrefix[0] != ' ' &&
                  kDiskIdPrefix.find_first_of("\r\n\f") == std::string_view::npos,
              "the blanks before the prefix, and the line's end, are told from the prefix");

}  // namespace

PrintoutDecoder::PrintoutDecoder(PrintoutEncoding encoding, Sink sink)
    : encoding_(encoding), sink_(std::move(sink)) {}

bool PrintoutDecoder::Refused() const {
  return control_found_ ||
         (encoding_ == PrintoutEncoding::kUtf8 && (malformed_found_ || lacking_found_));
}

bool PrintoutDecoder::Feed(std::string_view piece) {
  if (encoding_ == PrintoutEncoding::kCp437) {
    offset_ += piece.size();
    if (sink_ && !piece.empty()) sink_(piece);
    return true;
  }
  for (size_t at = 0; at < piece.size() && !control_found_; ++at) {
    const auto byte = static_cast<unsigned char>(piece[at]);
    if (byte < 32 && !IsPrintoutControl(byte)) {
      control_found_ = true;
      control_ = byte;
      control_at_ = offset_ + at;
    }
  }
  out_.clear();
  if (!carry_.empty() && !malformed_found_) {
    // The sequence cut short: completed by the start of this piece, or still short.
    const uint64_t carry_at = offset_ - carry_.size();
    const size_t taken = std::min(piece.size(), kLongestUtf8 - carry_.size());
    const std::string joined = carry_ + std::string(piece.substr(0, taken));
    const Utf8Char c = DecodeUtf8(joined);
    if (c.length == 0 && taken == piece.size() && joined.size() < kLongestUtf8) {
      carry_ = joined;
      offset_ += piece.size();
      return !Refused();
    }
    carry_.clear();
    if (c.length == 0) {
      malformed_found_ = true;
      malformed_at_ = carry_at;
    } else {
      Character(c.value, carry_at);
      const size_t used = c.length - static_cast<size_t>(offset_ - carry_at);
      Decode(piece.substr(used), offset_ + used);
    }
  } else if (!malformed_found_) {
    Decode(piece, offset_);
  }
  offset_ += piece.size();
  if (sink_ && !out_.empty()) sink_(out_);
  return !Refused();
}

// Decodes the piece that starts at `offset` of the printout, up to its first malformed
// sequence; a short rest is kept for the next piece.
void PrintoutDecoder::Decode(std::string_view piece, uint64_t offset) {
  for (size_t at = 0; at < piece.size();) {
    const Utf8Char c = DecodeUtf8(piece.substr(at));
    if (c.length == 0) {
      if (piece.size() - at < kLongestUtf8) {
        carry_ = piece.substr(at);
      } else {
        malformed_found_ = true;
        malformed_at_ = offset + at;
      }
      return;
    }
    Character(c.value, offset + at);
    at += c.length;
  }
}

void PrintoutDecoder::Character(char32_t value, uint64_t offset) {
  beyond_ascii_ = beyond_ascii_ || value >= 0x80;
  // ASCII stays as it is, controls included; every other character is its glyph's byte.
  const int byte = value < 0x80 ? static_cast<int>(value) : Cp437FromUnicode(value);
  if (byte < 0 && !lacking_found_) {
    lacking_found_ = true;
    lacking_ = value;
    lacking_at_ = offset;
  }
  if (encoding_ == PrintoutEncoding::kUtf8 && !Refused()) out_.push_back(static_cast<char>(byte));
}

bool PrintoutDecoder::Finish() {
  if (encoding_ == PrintoutEncoding::kCp437) return true;
  if (!carry_.empty() && !malformed_found_) {
    malformed_found_ = true;
    malformed_at_ = offset_ - carry_.size();
  }
  carry_.clear();
  if (control_found_) {
    problem_ = "byte 0x" + Hex(control_, 2) + " at offset " + std::to_string(control_at_) +
               " is a control code that no printout holds (--encoding cp437 draws it)";
    return false;
  }
  if (encoding_ == PrintoutEncoding::kAuto) {
    encoding_ =
        !malformed_found_ && beyond_ascii_ ? PrintoutEncoding::kUtf8 : PrintoutEncoding::kCp437;
    if (encoding_ == PrintoutEncoding::kCp437) return true;
  }
  if (lacking_found_) {
    problem_ = "U+" + Hex(static_cast<unsigned>(lacking_), 4) + " at offset " +
               std::to_string(lacking_at_) + " is a character that code page 437 lacks";
    return false;
  }
  if (malformed_found_) {
    problem_ = "no UTF-8: a malformed sequence at offset " + std::to_string(malformed_at_);
    return false;
  }
  return true;
}

bool PrinterBytesOf(std::string_view printout, PrintoutEncoding encoding, std::string& bytes,
                    std::string& problem) {
  bytes.clear();
  PrintoutDecoder check(encoding);
  check.Feed(printout);
  if (!check.Finish()) {
    problem = check.Problem();
    return false;
  }
  PrintoutDecoder decode(check.Encoding(), [&](std::string_view piece) { bytes.append(piece); });
  decode.Feed(printout);
  decode.Finish();
  return true;
}

PrintJobMarker::PrintJobMarker(Sink sink) : sink_(std::move(sink)) {}

void PrintJobMarker::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!gathering_) {
      PassOn(bytes);
      continue;
    }
    size_t at = 0;
    Match match = Match::kMore;
    while (at < bytes.size() && match == Match::kMore) {
      match = Step(static_cast<unsigned char>(bytes[at++]));
    }
    held_.append(bytes.substr(0, at));
    bytes.remove_prefix(at);
    if (match == Match::kLabel) {
      const char mark = static_cast<char>(kLabelMark);
      sink_(std::string_view(&mark, 1));
      sink_(held_);
      held_.clear();
      labelling_ = true;
      label_line_ = 0;
      label_step_ = 0;
    } else if (match == Match::kNone) {
      Refuse();
    }
  }
}

void PrintJobMarker::Finish() {
  // Fewer lines than a label: no label.
  while (gathering_ && !held_.empty()) Refuse();
}

// The held bytes are no label: what follows labels starts with a form feed, and the bytes go
// on as lines of the page (after the first of them another job may start again).
void PrintJobMarker::Refuse() {
  if (labelling_) sink_("\f");
  labelling_ = false;
  gathering_ = false;
  label_line_ = 0;
  label_step_ = 0;
  const std::string held = std::move(held_);
  held_.clear();
  Feed(held);
}

// Hands on the bytes up to the end of the line, or all of them; at the line's end, counts it.
void PrintJobMarker::PassOn(std::string_view& bytes) {
  size_t at = 0;
  bool line_ended = false;
  while (at < bytes.size() && !line_ended) {
    const char byte = bytes[at++];
    if (byte == '\f') {
      page_line_ = 0;  // a form feed starts a page
      line_ended = true;
    } else if (byte == '\n' && after_cr_) {
      page_line_ = (page_line_ + 1) % kPaperLines;
      line_ended = true;
    }
    after_cr_ = byte == '\r' && !line_ended;
  }
  sink_(bytes.substr(0, at));
  bytes.remove_prefix(at);
  if (line_ended) {
    after_cr_ = false;
    gathering_ = page_line_ == 0;
  }
}

// One more byte of a label, or of none: two empty lines, the DiskId line, three empty lines.
PrintJobMarker::Match PrintJobMarker::Step(unsigned char byte) {
  const auto line_done = [&] {
    label_step_ = 0;
    return ++label_line_ == kLabelLength ? Match::kLabel : Match::kMore;
  };
  const auto next = [&](int step) {
    label_step_ = step;
    return Match::kMore;
  };
  if (label_line_ != kDiskIdLine) {
    if (label_step_ == 0) return byte == '\r' ? next(1) : Match::kNone;
    return byte == '\n' ? line_done() : Match::kNone;
  }
  if (label_step_ < kAfterPrefix) {
    if (label_step_ == 0 && byte == ' ') return Match::kMore;
    return byte == static_cast<unsigned char>(kDiskIdPrefix[label_step_]) ? next(label_step_ + 1)
                                                                          : Match::kNone;
  }
  const bool digit = byte >= '0' && byte <= '9';
  switch (label_step_) {
    case kAfterPrefix:
      return byte == ' ' ? next(kAfterBlank) : Match::kNone;
    case kAfterBlank:
      return digit ? next(kInDigits) : Match::kNone;
    case kInDigits:
      return digit ? Match::kMore : byte == '\r' ? next(kAfterCr) : Match::kNone;
    default:
      return byte == '\n' ? line_done() : Match::kNone;
  }
}

std::string MarkPrintJobs(std::string_view bytes) {
  std::string marked;
  marked.reserve(bytes.size() + 64);
  PrintJobMarker marker([&](std::string_view piece) { marked.append(piece); });
  marker.Feed(bytes);
  marker.Finish();
  return marked;
}

int DrawPrintoutPdf(const std::string& in, PrintoutEncoding encoding, const std::string& out,
                    std::string& message, size_t piece) {
  if (SameFile(in, out)) {
    message = out + " is the printout " + in + " itself; name another OUT.pdf";
    return 1;
  }
  PrintoutFile file(in, piece);
  std::string error;
  if (!file.Open(error)) {
    message = error;
    return 1;
  }
  // The first pass reads the whole printout, to find its encoding and anything that refuses
  // it, before a byte is drawn.
  PrintoutDecoder check(encoding);
  if (!file.Pass([&](std::string_view bytes) { return check.Feed(bytes), true; }, error)) {
    message = error;
    return 1;
  }
  if (!check.Finish()) {
    message = in + " is no printout: " + check.Problem();
    return 1;
  }
  const PdfOutcome outcome = WritePaperPdf(
      [&](Paper& paper, const std::function<bool()>& failed) -> PdfOutcome {
        PrintJobMarker marker([&](std::string_view bytes) { paper.Feed(bytes); });
        PrintoutDecoder decode(check.Encoding(),
                               [&](std::string_view bytes) { marker.Feed(bytes); });
        bool decoded = true;
        const bool read = file.Pass(
            [&](std::string_view bytes) { return (decoded = decode.Feed(bytes)) && !failed(); },
            error);
        if (!read) return {kErrDeviceIo, error};
        if (failed()) return {};  // the document's own failure, which WritePaperPdf reports
        // Refused now, after the first pass took it: it was written to meanwhile.
        if (!decoded || !decode.Finish()) return {kErrDeviceIo, in + " changed while it was read"};
        marker.Finish();
        return {};
      },
      out);
  message = outcome.detail;
  return outcome.status == 0 ? 0 : 1;
}

const CommandOptions& PrintPdfCommandOptions() { return kSpec; }

int RunPrintPdfCommand(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "print-pdf";
  PrintoutEncoding encoding = PrintoutEncoding::kAuto;
  std::vector<std::string> files;
  const auto usage = [&](const std::string& problem) {
    std::fprintf(stderr, "dizoruz %s: %s\n%sTry 'dizoruz %s --help'.\n", name, problem.c_str(),
                 Synopsis("dizoruz", kSpec).c_str(), name);
    return 2;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      const std::string text = Synopsis("dizoruz", kSpec) + std::string(kHelp);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--encoding" || arg.rfind("--encoding=", 0) == 0) {
      std::string value;
      if (arg == "--encoding") {
        if (++i == argc) return usage("option '--encoding' needs a value");
        value = argv[i];
      } else {
        value = arg.substr(std::strlen("--encoding="));
      }
      size_t k = 0;
      while (k < std::size(kEncodings) && kEncodings[k] != value) ++k;
      if (k == std::size(kEncodings)) return usage("unknown encoding '" + value + "'");
      encoding = static_cast<PrintoutEncoding>(k);
    } else {
      return usage("unknown option '" + arg + "'");
    }
  }
  if (files.size() != 2) return usage("give IN and OUT.pdf");
  std::string message;
  const int status = DrawPrintoutPdf(files[0], encoding, files[1], message);
  if (status != 0) std::fprintf(stderr, "dizoruz %s: %s\n", name, message.c_str());
  return status;
}

}  // namespace dz
