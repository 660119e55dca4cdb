// `dizoruz print-pdf IN OUT.pdf`: turns a raw printout (such as LPT1.PRN) into the PDF that
// a PDF printer target would have made of the same bytes.
#pragma once

namespace dz {

// `argv[0]` is the subcommand's name, then IN and OUT. Returns the exit status: 0 done, 1 a
// file could not be read or written, 2 wrong arguments; messages go to standard error.
int RunPrintPdfCommand(int argc, char** argv);

}  // namespace dz
