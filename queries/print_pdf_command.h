// `dizoruz print-pdf [--encoding auto|cp437|utf8] IN OUT.pdf`: turns a printout (such as
// LPT1.PRN) into the PDF that a PDF printer target would have made of the same bytes. The
// printout may hold the raw bytes of code page 437 or the readable UTF-8 text that
// --printer-encoding utf8 makes; the command tells them apart, or is told.
#pragma once

#include <string>
#include <string_view>

#include "base/option_table.h"

namespace dz {

enum class PrintoutEncoding { kAuto, kCp437, kUtf8 };

// The printer's bytes of a printout in `encoding`, or the one it is in (kAuto): a printout
// that is well-formed UTF-8 and holds a character beyond ASCII is UTF-8, any other is raw.
// Control codes other than NUL, TAB, LF, FF, CR and the label mark of a PDF printer's
// spool are in no printout; they refuse the file
// unless raw bytes are asked for (then they print their glyphs). Gives false with a message
// ("byte 0x1B at offset 12 is a control code that no printout holds") when it refuses.
bool PrinterBytesOf(std::string_view printout, PrintoutEncoding encoding, std::string& bytes,
                    std::string& problem);

// A line printer's bytes marked with the jobs a PDF printer would have seen: the labels the
// program prints (six lines: two empty, the DiskId after blanks, three empty) where a job
// may start - at the start, after a form feed, after a whole page of 66 lines or after
// another label - each get the label mark, and what follows labels a form feed, so that
// the document lays the labels on label sheets and starts the report on a fresh page. Any
// other printout comes back as it was.
std::string MarkPrintJobs(std::string_view bytes);

// `argv[0]` is the subcommand's name, then options, IN and OUT. Returns the exit status: 0
// done (also for --help), 1 a file could not be read or written or is no printout, 2 wrong
// arguments; messages go to standard error, the help to standard output.
int RunPrintPdfCommand(int argc, char** argv);

// Its options, as it parses them.
const CommandOptions& PrintPdfCommandOptions();

}  // namespace dz
