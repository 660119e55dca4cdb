// `dizoruz print-pdf [--encoding auto|cp437|utf8] IN OUT.pdf`: turns a printout (such as
// LPT1.PRN) into the PDF that a PDF printer target would have made of the same bytes. The
// printout may hold the raw bytes of code page 437 or the readable UTF-8 text that
// --printer-encoding utf8 makes; the command tells them apart, or is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/option_table.h"

namespace dz {

enum class PrintoutEncoding { kAuto, kCp437, kUtf8 };

// The printer's bytes of a printout given in pieces of any size (a UTF-8 sequence may
// straddle two), in `encoding`, or the one it is in (kAuto): a printout that is well-formed
// UTF-8 and holds a character beyond ASCII is UTF-8, any other is raw. Control codes other
// than NUL, TAB, LF, FF, CR and the label mark of a PDF printer's spool are in no printout;
// they refuse the file unless raw bytes are asked for (then they print their glyphs). The
// problem that refuses a file is the first control code; else, for UTF-8, its first
// character that code page 437 lacks or its first malformed sequence, whichever comes
// first; each with its offset ("byte 0x1B at offset 12 is a control code that no printout
// holds"), so that the answer never depends on how the printout was cut into pieces.
//
// With kCp437 or kUtf8 the printer's bytes go to `sink` as the pieces come, until the
// printout is refused; with kAuto nothing does (the encoding is known only at the end): a first
// pass finds it, a second one with what it found gives the bytes.
class PrintoutDecoder {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit PrintoutDecoder(PrintoutEncoding encoding, Sink sink = {});

  // False once the printout is refused whatever follows.
  bool Feed(std::string_view piece);
  // After the last piece: whether the printout is one; else Problem() says why.
  bool Finish();
  // After Finish: the encoding the printout is in (kCp437 or kUtf8).
  PrintoutEncoding Encoding() const { return encoding_; }
  const std::string& Problem() const { return problem_; }

 private:
  bool Refused() const;
  void Decode(std::string_view piece, uint64_t offset);
  void Character(char32_t value, uint64_t offset);

  PrintoutEncoding encoding_;
  Sink sink_;
  uint64_t offset_ = 0;  // of the next byte fed
  std::string carry_;    // a UTF-8 sequence cut short by the end of the last piece
  std::string out_;      // the printer's bytes of this piece
  bool beyond_ascii_ = false;
  bool control_found_ = false;
  unsigned char control_ = 0;
  uint64_t control_at_ = 0;
  bool malformed_found_ = false;
  uint64_t malformed_at_ = 0;
  bool lacking_found_ = false;  // before any malformed sequence
  char32_t lacking_ = 0;
  uint64_t lacking_at_ = 0;
  std::string problem_;
};

// The printer's bytes of a whole printout (the two passes above); false with the problem.
bool PrinterBytesOf(std::string_view printout, PrintoutEncoding encoding, std::string& bytes,
                    std::string& problem);

// A line printer's bytes marked with the jobs a PDF printer would have seen: the labels the
// program prints (six lines: two empty, the DiskId after blanks, three empty) where a job
// may start - at the start, after a form feed, after a whole page of 66 lines or after
// another label - each get the label mark, and what follows labels a form feed, so that
// the document lays the labels on label sheets and starts the report on a fresh page. Any
// other printout comes back as it was. A line ends at CR LF or at a form feed.
//
// The bytes come in pieces of any size and go on to `sink` as soon as they are known not to
// start a label; only the lines after a point where a job may start are held, and only
// while they may still be a label, so that a printout of any length takes the memory of a
// label (which is more only for a DiskId line of very many blanks or digits).
class PrintJobMarker {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit PrintJobMarker(Sink sink);

  void Feed(std::string_view bytes);
  // After the last piece: hands on what is held.
  void Finish();

 private:
  enum class Match { kMore, kLabel, kNone };
  void PassOn(std::string_view& bytes);
  Match Step(unsigned char byte);
  void Refuse();

  Sink sink_;
  bool gathering_ = true;   // at a point where a job may start: the bytes may be a label
  std::string held_;        // the bytes gathered since that point
  bool labelling_ = false;  // the last bytes handed on were a label
  int page_line_ = 0;       // lines of the page so far
  bool after_cr_ = false;   // the line so far ends in CR
  int label_line_ = 0;      // the line of the label the held bytes have reached
  int label_step_ = 0;      // how far into that line
};

// The same over a whole printer's bytes.
std::string MarkPrintJobs(std::string_view bytes);

// Draws the printout in the file `in` (a file that is no regular file, such as a pipe, is
// read into memory; any other is read twice, in pieces of `piece` bytes: once for its
// encoding and anything that refuses it, then to draw it) as the PDF document `out`, as
// WritePaperPdf writes one. Gives 0, or 1 with the message: `in` cannot be read or is no
// printout (nothing is drawn), the document cannot be written, or `out` is `in` itself.
inline constexpr size_t kPrintoutPiece = 1 << 16;
int DrawPrintoutPdf(const std::string& in, PrintoutEncoding encoding, const std::string& out,
                    std::string& message, size_t piece = kPrintoutPiece);

// `argv[0]` is the subcommand's name, then options, IN and OUT. Returns the exit status: 0
// done (also for --help), 1 a file could not be read or written or is no printout, 2 wrong
// arguments; messages go to standard error, the help to standard output.
int RunPrintPdfCommand(int argc, char** argv);

// Its options, as it parses them.
const CommandOptions& PrintPdfCommandOptions();

}  // namespace dz
