// The files of a catalogue folder, and the guard that keeps a printer target off them: a
// printer file that is one of them would get the printout appended to it.
#pragma once

#include <string>
#include <string_view>

namespace dz {

// The catalogue file that the printer target `target` (a file, or "|COMMAND") is: a file
// of the catalogue folder `folder` ("" for the working directory) whose name is one of
// theirs without regard to case, as the program matches names; empty when it is none.
std::string_view CatalogueFileOf(const std::string& target, const std::string& folder);

// Empty when the printer target `target` of the option `flag` may be printed to, else why
// not, for the user ("--printer FILTYPS.DAT is the catalogue's FILTYPS.DAT; print to
// another file").
std::string PrinterTargetProblem(std::string_view flag, const std::string& target,
                                 const std::string& folder);

}  // namespace dz
