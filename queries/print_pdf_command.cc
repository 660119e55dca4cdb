/*
 * Turns a saved printout into a PDF by way of two conversions held wholly in memory.
 * RunPrintPdfCommand parses the arguments, refuses an output that is the input itself and reads
 * the file; PrinterBytesOf then reduces the text to code page 437 bytes, and MarkPrintJobs adds
 * the marks that separate labels from reports before WritePrinterBytesPdf draws the result. The
 * encoding has to be settled first, because the search for labels works on printer bytes. Helpers
 * report trouble as false with a message, which RunPrintPdfCommand prints and turns into an exit
 * status.
 */
#include "queries/print_pdf_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The whole file; false with a message when it cannot be read.
bool ReadFile(const std::string& path, std::string& data, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open(" + path + "): " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read before any byte arrives is no failure; the same read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The message is built before close(), which may overwrite errno.
      error = "read(" + path + "): " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    // Bytes are added to what `data` already holds, so the caller passes an empty string.
    data.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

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

// Whether the text is well-formed UTF-8 with at least one character beyond ASCII.
bool IsUtf8Text(std::string_view text) {
  bool beyond_ascii = false;
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    // Length 0 is the decoder's sign of a malformed sequence. Going on would remove nothing from
    // the text and loop forever.
    if (c.length == 0) return false;
    beyond_ascii = beyond_ascii || c.length > 1;
    text.remove_prefix(c.length);
  }
  // False for empty or pure ASCII text as well, which has the same bytes in either encoding and
  // can be taken as raw.
  return beyond_ascii;
}

// The lines of a printout, each with its CR LF (the last one perhaps without); a form feed
// ends a line too.
std::vector<std::string_view> LinesOf(std::string_view bytes) {
  // The views point into `bytes`, which must outlive them. Joined together they give the input
  // back unchanged: "A\r\nB\fC" is cut into "A\r\n", "B\f" and "C".
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    // Only the pair CR LF ends a line here; a lone CR or LF stays inside it.
    const size_t line_end = bytes.find("\r\n");
    size_t length = line_end == std::string_view::npos ? bytes.size() : line_end + 2;
    // A form feed is looked for in the line alone: a search to the next one anywhere would
    // read the rest of a page (or of a whole category's pages) for every line.
    const size_t form_feed = bytes.substr(0, length).find('\f');
    if (form_feed != std::string_view::npos) length = form_feed + 1;
    lines.push_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return lines;
}

// "   DSK100- 12\r\n": blanks, the DiskId prefix, a blank and digits.
bool IsDiskIdLine(std::string_view line) {
  if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return false;
  line.remove_suffix(2);
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  line.remove_prefix(first);
  if (!line.starts_with(kDiskIdPrefix)) return false;
  line.remove_prefix(kDiskIdPrefix.size());
  // After the prefix come exactly one blank and at least one character, all digits: a second blank
  // or a missing number makes it an ordinary line.
  if (line.size() < 2 || line[0] != ' ') return false;
  return line.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether the six lines from `at` are a label.
bool IsLabel(const std::vector<std::string_view>& lines, size_t at) {
  constexpr int kLabelLength = 6;
  constexpr int kDiskIdLine = 2;
  // A label cut short by the end of the printout is not taken for one, and the reads below stay
  // within the vector.
  if (at + kLabelLength > lines.size()) return false;
  for (int k = 0; k < kLabelLength; ++k) {
    const std::string_view line = lines[at + k];
    // The five other lines must be a bare CR LF; one that holds even a blank makes the group
    // ordinary text.
    if (k == kDiskIdLine ? !IsDiskIdLine(line) : line != "\r\n") return false;
  }
  return true;
}

}  // namespace

std::string MarkPrintJobs(std::string_view bytes) {
  const std::vector<std::string_view> lines = LinesOf(bytes);
  std::string marked;
  marked.reserve(bytes.size() + 64);
  bool labelling = false;
  int page_line = 0;  // lines of the page so far; 0 where a job may start
  for (size_t at = 0; at < lines.size();) {
    // Labels are looked for only where a page begins, so the same six lines in the middle of a
    // page remain part of the report.
    if (page_line == 0 && IsLabel(lines, at)) {
      marked.push_back(static_cast<char>(kLabelMark));
      for (int k = 0; k < 6; ++k) marked.append(lines[at + k]);
      at += 6;
      labelling = true;
      // page_line stays 0, which lets the next label follow directly; a run of three labels gets
      // three marks and no form feed between them.
      continue;
    }
    // Written once, before the first line after a run of labels. Labels that end the printout get
    // no form feed after them.
    if (labelling) marked.push_back('\f');
    labelling = false;
    const std::string_view line = lines[at++];
    marked.append(line);
    // A form feed in the line starts a page; else a page is 66 lines.
    page_line = line.find('\f') != std::string_view::npos ? 0 : (page_line + 1) % kPaperLines;
  }
  return marked;
}

bool PrinterBytesOf(std::string_view printout, PrintoutEncoding encoding, std::string& bytes,
                    std::string& problem) {
  // On a refusal `bytes` may be left with the part converted so far, so callers use it only after
  // true.
  bytes.clear();
  // Done before any decoding, for kAuto too, so that the offset in the message is that of the byte
  // in the file. Bytes from 32 up, 127 included, pass.
  if (encoding != PrintoutEncoding::kCp437) {
    for (size_t at = 0; at < printout.size(); ++at) {
      const auto byte = static_cast<unsigned char>(printout[at]);
      if (byte < 32 && !IsPrintoutControl(byte)) {
        problem = "byte 0x" + Hex(byte, 2) + " at offset " + std::to_string(at) +
                  " is a control code that no printout holds (--encoding cp437 draws it)";
        return false;
      }
    }
  }
  if (encoding == PrintoutEncoding::kAuto) {
    encoding = IsUtf8Text(printout) ? PrintoutEncoding::kUtf8 : PrintoutEncoding::kCp437;
  }
  if (encoding == PrintoutEncoding::kCp437) {
    bytes.assign(printout);
    return true;
  }
  // Each character takes at least one byte in UTF-8 and gives exactly one here, so the result
  // cannot outgrow the input.
  bytes.reserve(printout.size());
  for (size_t at = 0; at < printout.size();) {
    const Utf8Char c = DecodeUtf8(printout.substr(at));
    // Met when UTF-8 was asked for outright; kAuto chose it only after the whole text had decoded.
    if (c.length == 0) {
      problem = "no UTF-8: a malformed sequence at offset " + std::to_string(at);
      return false;
    }
    // ASCII stays as it is, controls included; every other character is its glyph's byte.
    const int byte = c.value < 0x80 ? static_cast<int>(c.value) : Cp437FromUnicode(c.value);
    if (byte < 0) {
      problem = "U+" + Hex(static_cast<unsigned>(c.value), 4) + " at offset " + std::to_string(at) +
                " is a character that code page 437 lacks";
      return false;
    }
    bytes.push_back(static_cast<char>(byte));
    at += c.length;
  }
  return true;
}

const CommandOptions& PrintPdfCommandOptions() { return kSpec; }

int RunPrintPdfCommand(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "print-pdf";
  PrintoutEncoding encoding = PrintoutEncoding::kAuto;
  std::vector<std::string> files;
  // Returns 2 so that each bad argument can be reported and end the command in one statement.
  const auto usage = [&](const std::string& problem) {
    std::fprintf(stderr, "dizoruz %s: %s\n%sTry 'dizoruz %s --help'.\n", name, problem.c_str(),
                 Synopsis("dizoruz", kSpec).c_str(), name);
    return 2;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as file names, not as options.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      const std::string text = Synopsis("dizoruz", kSpec) + std::string(kHelp);
      std::fwrite(text.data(), 1, text.size(), stdout);
      // Flushing brings out write errors that stdio buffering would otherwise hide until exit.
      // Help is given as soon as it is met, so a bad argument before it is still reported, and
      // later ones are not looked at.
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--encoding" || arg.rfind("--encoding=", 0) == 0) {
      std::string value;
      if (arg == "--encoding") {
        // The next argument is the value whatever it looks like, even with a leading '-'.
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
  // Checked before the output is touched, as writing it would destroy the printout being read.
  if (SameFile(files[0], files[1])) {
    std::fprintf(stderr, "dizoruz %s: %s is the printout %s itself; name another OUT.pdf\n", name,
                 files[1].c_str(), files[0].c_str());
    return 1;
  }
  std::string data;
  std::string error;
  if (!ReadFile(files[0], data, error)) {
    std::fprintf(stderr, "dizoruz %s: %s\n", name, error.c_str());
    return 1;
  }
  std::string bytes;
  if (!PrinterBytesOf(data, encoding, bytes, error)) {
    std::fprintf(stderr, "dizoruz %s: %s is no printout: %s\n", name, files[0].c_str(),
                 error.c_str());
    return 1;
  }
  // The file as read is no longer needed; its memory is given back before the marked copy and the
  // PDF are made.
  data.clear();
  data.shrink_to_fit();
  const PdfOutcome outcome = WritePrinterBytesPdf(MarkPrintJobs(bytes), files[1]);
  if (outcome.status != 0) {
    std::fprintf(stderr, "dizoruz %s: %s\n", name, outcome.detail.c_str());
    return 1;
  }
  return 0;
}

}  // namespace dz
